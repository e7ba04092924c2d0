#include "display/sharedmemory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

// The C library's own calls, by the system call itself: the program's
// shmget and shmat below stand in for them.
int systemShmget(key_t key, std::size_t size, int flags)
{
    return int(syscall(SYS_shmget, key, size, flags));
}

void* systemShmat(int id, const void* address, int flags)
{
    return reinterpret_cast<void*>(syscall(SYS_shmat, id, address, flags));
}

int systemShmdt(const void* address)
{
    return int(syscall(SYS_shmdt, address));
}

int removeSegment(int id)
{
    return int(syscall(SYS_shmctl, id, IPC_RMID, nullptr));
}

void* const notAttached = reinterpret_cast<void*>(-1);

// A segment made and marked for removal with every signal held off, so no
// ending (the last-resort watchdog included) can come between the two and
// leave it behind.
struct SignalsHeld {
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    sigset_t before;
};

// The libraries' segments, between their making and their maker's own
// attach: the program holds each attached meanwhile, as a segment marked
// for removal with nobody attached is gone at once.
struct HeldSegment {
    int id = -1;
    void* address = nullptr;
};

// The state of the stand-ins for the C library's calls: as those, it is the
// whole process's.
struct LibrarySegments {
    std::mutex lock;
    HeldSegment held[4];
    std::atomic<bool> refused{false};
};

LibrarySegments& librarySegments()
{
    static LibrarySegments segments;
    return segments;
}

} // namespace

SharedMemory sharedMemoryFile(std::size_t size)
{
    SharedMemory memory;
    const int descriptor = memfd_create("fullscr-frame", MFD_CLOEXEC);
    if (descriptor < 0)
        return memory;
    void* address = ftruncate(descriptor, off_t(size)) == 0
                        ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0)
                        : MAP_FAILED;
    if (address == MAP_FAILED) {
        close(descriptor);
        return memory;
    }
    memory.address = address;
    memory.size = size;
    memory.descriptor = descriptor;
    return memory;
}

SharedMemory privateSegment(std::size_t size)
{
    SharedMemory memory;
    const SignalsHeld held;
    const int id = systemShmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return memory;
    void* address = systemShmat(id, nullptr, 0);
    removeSegment(id);
    if (address == notAttached)
        return memory;
    memory.address = address;
    memory.size = size;
    memory.segment = id;
    return memory;
}

void release(SharedMemory& memory)
{
    if (memory.address) {
        if (memory.descriptor >= 0)
            munmap(memory.address, memory.size);
        else
            systemShmdt(memory.address);
    }
    if (memory.descriptor >= 0)
        close(memory.descriptor);
    memory = SharedMemory{};
}

void refuseLibrarySegments()
{
    librarySegments().refused = true;
}

// The stand-ins, for the libraries. A segment under a key (not private) is
// someone else's to share: made for the user alone all the same, and left
// for its maker to remove.
extern "C" int shmget(key_t key, std::size_t size, int flags)
{
    LibrarySegments& segments = librarySegments();
    if (segments.refused) {
        errno = EACCES;
        return -1;
    }
    const SignalsHeld heldOff;
    const int id = systemShmget(key, size, (flags & ~0777) | 0600);
    if (id < 0 || key != IPC_PRIVATE || !(flags & IPC_CREAT))
        return id;
    void* address = systemShmat(id, nullptr, SHM_RDONLY);
    if (address == notAttached)
        return id;
    removeSegment(id);
    const std::lock_guard<std::mutex> guard(segments.lock);
    for (HeldSegment& slot : segments.held)
        if (slot.id < 0) {
            slot = {id, address};
            return id;
        }
    // No room to hold it until its maker attaches: it would be gone by then.
    systemShmdt(address);
    errno = ENOSPC;
    return -1;
}

extern "C" void* shmat(int id, const void* address, int flags)
{
    void* attached = systemShmat(id, address, flags);
    LibrarySegments& segments = librarySegments();
    const std::lock_guard<std::mutex> guard(segments.lock);
    for (HeldSegment& slot : segments.held)
        if (slot.id == id) {
            systemShmdt(slot.address);
            slot = HeldSegment{};
        }
    return attached;
}
