#include "images/trialload.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <initializer_list>

namespace {

using Clock = std::chrono::steady_clock;

// What the child sends ahead of the pixels.
struct Answer {
    Sint32 result;
    Sint32 width;
    Sint32 height;
};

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

[[noreturn]] void runChild(pid_t parent, int answerFd, const std::string& path, bool colorKey)
{
    // Dies with the program, even when the program is killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(1);
    // The video library's crash handler would shut the program's display
    // down from here, and the program's quit handlers would keep a child
    // alive that should simply die; _exit skips the exit handlers too.
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE, SIGQUIT, SIGTERM, SIGINT, SIGHUP,
                             SIGUSR1, SIGUSR2})
        signal(signalNumber, SIG_DFL);
    // The program reports; the decoders' own chatter is not wanted.
    int quiet = open("/dev/null", O_RDWR);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    // Relative to what it inherits, which a sanitizer makes huge.
    if (rlim_t mapped = mappedBytes()) {
        rlimit limit{mapped + rlim_t(trialAddressSpaceBudget), mapped + rlim_t(trialAddressSpaceBudget)};
        setrlimit(RLIMIT_AS, &limit);
    }

    DecodedImage image;
    DecodeResult result = DecodeResult::unreadable;
    if (SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb")) {
        result = decodeImage(file, colorKey, image);
        SDL_RWclose(file);
    }
    const Answer answer{Sint32(result), image.width, image.height};
    bool sent = writeAll(answerFd, &answer, sizeof answer)
                && writeAll(answerFd, image.pixels.data(), image.pixels.size() * sizeof(Uint32));
    _exit(sent ? 0 : 1);
}

enum class ReadResult { complete, failed, timedOut, abandoned };

// Reads exactly `size` bytes by the deadline, asking `abandon` between waits.
ReadResult readAll(int fd, void* data, size_t size, Clock::time_point deadline, const std::function<bool()>& abandon)
{
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (abandon())
            return ReadResult::abandoned;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ReadResult::timedOut;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, int(left < 100 ? left : 100));
        if (polled < 0 && errno != EINTR)
            return ReadResult::failed;
        if (polled <= 0)
            continue;
        ssize_t got = read(fd, bytes, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return ReadResult::failed; // the child died or closed early
        bytes += got;
        size -= size_t(got);
    }
    return ReadResult::complete;
}

// True when the child was reaped and had exited with status 0.
bool reapedCleanly(pid_t child)
{
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TrialResult readAnswer(int fd, DecodedImage& image, const std::function<bool()>& abandon)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(trialTimeoutMs);
    Answer answer{};
    ReadResult read = readAll(fd, &answer, sizeof answer, deadline, abandon);
    if (read == ReadResult::abandoned)
        return TrialResult::abandoned;
    if (read != ReadResult::complete)
        return TrialResult::unreadable;
    switch (DecodeResult(answer.result)) {
    case DecodeResult::unreadable:
        return TrialResult::unreadable;
    case DecodeResult::tooLarge:
        image.width = answer.width;
        image.height = answer.height;
        return TrialResult::tooLarge;
    case DecodeResult::decoded:
        break;
    default:
        return TrialResult::unreadable;
    }
    // The child is trusted with nothing: the size is checked again before
    // anything is allocated for it.
    if (!isWorthShowing(answer.width, answer.height))
        return TrialResult::unreadable;
    image.width = answer.width;
    image.height = answer.height;
    image.pixels.resize(size_t(answer.width) * size_t(answer.height));
    read = readAll(fd, image.pixels.data(), image.pixels.size() * sizeof(Uint32), deadline, abandon);
    if (read == ReadResult::abandoned)
        return TrialResult::abandoned;
    return read == ReadResult::complete ? TrialResult::decoded : TrialResult::unreadable;
}

} // namespace

TrialResult decodeInChild(const std::string& path, bool colorKey, DecodedImage& image,
                          const std::function<bool()>& abandon)
{
    image = DecodedImage{};
    int answerPipe[2];
    if (pipe2(answerPipe, O_CLOEXEC) != 0)
        return TrialResult::unreadable;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        close(answerPipe[0]);
        runChild(parent, answerPipe[1], path, colorKey);
    }
    close(answerPipe[1]);
    if (child < 0) {
        close(answerPipe[0]);
        return TrialResult::unreadable;
    }
    TrialResult result = readAnswer(answerPipe[0], image, abandon);
    close(answerPipe[0]);
    // A child that is done has exited or is about to; any other is stopped
    // here. Only a child seen to exit cleanly vouches for its answer.
    if (result != TrialResult::decoded)
        kill(child, SIGKILL);
    const bool clean = reapedCleanly(child);
    if (result == TrialResult::decoded && !clean)
        result = TrialResult::unreadable;
    if (result != TrialResult::decoded)
        image.pixels.clear();
    return result;
}
