#include "shell/log.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <initializer_list>
#include <string>

namespace {

// Writes the whole line to a terminal or file, waiting as long as it takes.
void writeWhole(int fd, const char* line, size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, line, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        line += written;
        size -= size_t(written);
    }
}

// One attempt: a line of at most PIPE_BUF bytes goes into a pipe whole or
// not at all. A socket is a byte stream; what does not fit is lost.
void writeAtOnce(int fd, bool socket, const char* line, size_t size)
{
    ssize_t written;
    do
        written = socket ? send(fd, line, size, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd, line, size);
    while (written < 0 && errno == EINTR);
}

} // namespace

void logLine(std::FILE* stream, const char* format, ...)
{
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
    const int fd = fileno(stream);
    struct stat kind;
    if (fd < 0 || fstat(fd, &kind) != 0)
        return;
    const bool nonBlocking = (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
    if (S_ISSOCK(kind.st_mode) || (S_ISFIFO(kind.st_mode) && nonBlocking))
        writeAtOnce(fd, S_ISSOCK(kind.st_mode), line, size);
    else
        writeWhole(fd, line, size);
}

void makeLogPipesNonBlocking()
{
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat kind;
        if (fstat(fd, &kind) != 0 || !S_ISFIFO(kind.st_mode))
            continue;
        // Opening the pipe anew through /proc gives a description of our own,
        // so O_NONBLOCK does not reach the other processes that write to it.
        // It fails when the pipe has no reader; writes then fail at once anyway.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        int own = open(self.c_str(), O_WRONLY | O_NONBLOCK);
        if (own < 0)
            continue;
        dup2(own, fd);
        close(own);
    }
}
