#include "base/log.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// True when `size` more bytes where the next write to the file goes would
// pass the limit on a file's size (RLIMIT_FSIZE).
bool pastSizeLimit(int fd, const struct stat& file, size_t size)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    const off_t at = (fcntl(fd, F_GETFL) & O_APPEND) ? file.st_size : lseek(fd, 0, SEEK_CUR);
    return at >= 0 && rlim_t(at) + size > limit.rlim_cur;
}

// Writes the whole text to a file, waiting as long as it takes. A line that
// would pass the file's size limit is dropped whole; one that meets a full
// disk (ENOSPC) or the limit after all (EFBIG) loses its rest. Either way
// the next line is tried afresh, and the run goes on.
void writeWhole(int fd, const struct stat& file, const char* text, size_t size)
{
    if (S_ISREG(file.st_mode) && pastSizeLimit(fd, file, size))
        return;
    while (size > 0) {
        ssize_t written = write(fd, text, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += written;
        size -= size_t(written);
    }
}

// True when a write to `fd` would not wait: a pipe with a free page takes a
// line of up to PIPE_BUF bytes whole, a terminal with its output flowing
// and its buffer nearly empty takes it too.
bool hasRoom(int fd)
{
    pollfd ready{fd, POLLOUT, 0};
    int polled;
    do
        polled = poll(&ready, 1, 0);
    while (polled < 0 && errno == EINTR);
    return polled == 1 && (ready.revents & POLLOUT) && !(ready.revents & (POLLERR | POLLHUP | POLLNVAL));
}

// One attempt, never waiting. What does not go at once is dropped. A
// description of its own that does not block needs no question first: the
// kernel takes a line whole or refuses it.
void writeAtOnce(int fd, bool socket, const char* text, size_t size)
{
    const bool nonBlocking = (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
    if (!socket && !nonBlocking && !hasRoom(fd))
        return;
    ssize_t written;
    do
        written = socket ? send(fd, text, size, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd, text, size);
    while (written < 0 && errno == EINTR);
}

bool sameFile(int fd, int other)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino
           && a.st_rdev == b.st_rdev;
}

// A new description of what `fd` writes to, without O_NONBLOCK's reaching
// anyone else: through /proc, or for a terminal through its device's name.
int openAnew(int fd, bool terminal)
{
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int own = open(self.c_str(), flags);
    if (own < 0 && terminal) {
        char name[PATH_MAX];
        if (ttyname_r(fd, name, sizeof name) == 0)
            own = open(name, flags);
    }
    if (own >= 0 && !sameFile(fd, own)) {
        close(own);
        own = -1;
    }
    return own;
}

} // namespace

void writeLogText(int fd, const char* text, std::size_t size)
{
    struct stat kind;
    if (fd < 0 || size == 0 || fstat(fd, &kind) != 0)
        return;
    if (S_ISREG(kind.st_mode) || S_ISBLK(kind.st_mode))
        writeWhole(fd, kind, text, size);
    else
        writeAtOnce(fd, S_ISSOCK(kind.st_mode), text, size);
}

namespace {

std::atomic<bool> debugLinesKept{true};

} // namespace

void keepDebugLines(bool keep)
{
    debugLinesKept = keep;
}

void logLine(std::FILE* stream, const char* format, ...)
{
    if (!debugLinesKept.load(std::memory_order_relaxed) && std::strncmp(format, "[DEBUG]", 7) == 0)
        return;
    char line[1024];
    static_assert(sizeof line <= PIPE_BUF, "a line must reach a pipe in one piece");
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0)
        return;
    size_t size = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
    // Whatever the stream still holds goes first, to keep lines in order.
    std::fflush(stream);
    writeLogText(fileno(stream), line, size);
}

void makeLogStreamsNonBlocking()
{
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat kind;
        if (fstat(fd, &kind) != 0)
            continue;
        const bool terminal = isatty(fd);
        if (!S_ISFIFO(kind.st_mode) && !terminal)
            continue;
        // Opening the pipe anew fails when it has no reader; writes then
        // fail at once anyway.
        const int own = openAnew(fd, terminal);
        if (own < 0)
            continue;
        dup2(own, fd); // dup2 leaves close-on-exec off on fd
        close(own);
    }
}
