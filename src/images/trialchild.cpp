// The trial load's child: the executable started anew as a decoder, and
// the way there from the program (trialchild.h).

#include "images/trialchild.h"

#include "images/trialload.h"

#include <SDL.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

bool writeAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// The address space the process has mapped now, from /proc; 0 if unknown.
rlim_t mappedBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long pages = 0;
    int fields = std::fscanf(statm, "%lu", &pages);
    std::fclose(statm);
    return fields == 1 ? rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) : 0;
}

// The decoder, in a process of its own that the executable was started
// anew for: nothing of the program's state, threads or connections, just
// the file. The answer goes to standard output.
[[noreturn]] void runDecoder(const char* path, bool colorKey)
{
    // Relative to what a fresh start maps, which a sanitizer makes huge,
    // with the image library's own mappings.
    openImageLibrary();
    const rlim_t mapped = mappedBytes();
    const rlim_t bytes = mapped ? mapped + rlim_t(trialAddressSpaceBudget) : rlim_t(trialAddressSpaceWithoutProc);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);

    DecodedImage image;
    DecodeResult result = DecodeResult::unreadable;
    if (SDL_RWops* file = SDL_RWFromFile(path, "rb")) {
        result = decodeImage(file, colorKey, image);
        SDL_RWclose(file);
    }
    const TrialAnswer answer{Sint32(result), image.width, image.height};
    bool sent = writeAll(STDOUT_FILENO, &answer, sizeof answer)
                && writeAll(STDOUT_FILENO, image.pixels.data(), image.pixels.size() * sizeof(Uint32));
    _exit(sent ? 0 : 1);
}

// Runs before main in every executable that holds the trial load, the
// program and the tests alike: started as a decoder, it decodes and ends
// there, before anything else of the executable has run.
__attribute__((constructor)) void enterDecoderMode(int argc, char** argv, char**)
{
    if (argc == 4 && std::strcmp(argv[1], decoderMode) == 0)
        runDecoder(argv[2], std::strcmp(argv[3], "1") == 0);
}


// The descriptor an entry of /proc/self/fd names; -1 for "." and "..".
// Without the C library's parsing, which is not safe between fork and exec.
int descriptorNamed(const char* name)
{
    int fd = 0;
    for (const char* at = name; *at; ++at) {
        if (*at < '0' || *at > '9' || fd > (INT_MAX - 9) / 10)
            return -1;
        fd = fd * 10 + (*at - '0');
    }
    return *name ? fd : -1;
}

// Closes every descriptor above 2, by system calls alone: close_range where
// the kernel has it (5.9 on) and lets it through (seccomp may not), else
// each that /proc lists, else each up to `limit`, the most there can be.
void closeDescriptorsAbove2(rlim_t limit)
{
    if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
    const int folder = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        alignas(dirent64) char entries[4096];
        long got;
        while ((got = syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0)
            for (long at = 0; at < got;) {
                const dirent64* entry = reinterpret_cast<const dirent64*>(entries + at);
                at += entry->d_reclen;
                const int fd = descriptorNamed(entry->d_name);
                if (fd > STDERR_FILENO && fd != folder)
                    close(fd);
            }
        close(folder);
        if (got == 0)
            return;
    }
    for (rlim_t fd = STDERR_FILENO + 1; fd < limit; ++fd)
        close(int(fd));
}

} // namespace

// This executable's path, to start it anew as a decoder: from /proc, or as
// it was started (the program never changes its working folder).
std::string thisExecutable()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0)
        return std::string(path, size_t(length));
    const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    return started ? started : "";
}

// In the child between fork and exec, where a process that may have
// threads allows only calls that are safe in a signal handler.
void execDecoder(pid_t parent, int answerFd, char* const* argv, rlim_t descriptorLimit)
{
    // Dies with the program, even when the program is killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(1);
    // Default actions and no mask: the decoder dies of what it gets, and
    // the program's video library never sees its crash.
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE, SIGCHLD, SIGALRM})
        signal(signalNumber, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The answer on standard output; the decoders' own chatter is not wanted.
    dup2(answerFd, STDOUT_FILENO);
    const int quiet = open("/dev/null", O_RDWR);
    if (quiet >= 0) {
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    // Nothing else of the program's reaches it, its X connection included.
    closeDescriptorsAbove2(descriptorLimit);
    execv(argv[0], argv);
    _exit(1);
}
