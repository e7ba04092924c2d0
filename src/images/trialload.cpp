/*
 * Decodes an image file in a separate process and collects the pixels over a pipe. The TrialDecode
 * constructor forks and execs the child at once, so several can run side by side, and finish()
 * then reads a TrialAnswer header followed by the raw pixels. One deadline, counted from the start
 * of finish(), covers both reads. A decoded result counts only if the child also exits with status
 * 0. The child's pid and the pipe's read end belong to the object until finish() or the destructor
 * gives them up.
 */
#include "images/trialload.h"

#include "images/trialchild.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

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
        // Waits in slices of at most 100 ms so that `abandon` is asked again even when no data
        // comes: with 5000 ms left it waits 100, with 30 left it waits 30.
        const int polled = poll(&ready, 1, int(left < 100 ? left : 100));
        if (polled < 0 && errno != EINTR)
            return ReadResult::failed;
        // An empty slice or an interrupted poll goes round again, where `abandon` and the deadline
        // are checked.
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
    TrialAnswer answer{};
    ReadResult read = readAll(fd, &answer, sizeof answer, deadline, abandon);
    if (read == ReadResult::abandoned)
        return TrialResult::abandoned;
    if (read != ReadResult::complete)
        return TrialResult::unreadable;
    switch (DecodeResult(answer.result)) {
    case DecodeResult::unreadable:
        return TrialResult::unreadable;
    case DecodeResult::tooLarge:
        // These sizes only serve the caller's message, and no pixels are allocated for them.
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
    try {
        // For 640 x 480 this makes 307200 elements, so the read below expects exactly 1228800
        // bytes.
        image.pixels.resize(size_t(answer.width) * size_t(answer.height));
    } catch (const std::bad_alloc&) {
        return TrialResult::noRoom;
    }
    read = readAll(fd, image.pixels.data(), image.pixels.size() * sizeof(Uint32), deadline, abandon);
    if (read == ReadResult::abandoned)
        return TrialResult::abandoned;
    return read == ReadResult::complete ? TrialResult::decoded : TrialResult::unreadable;
}

} // namespace

TrialDecode::TrialDecode(const std::string& path, bool colorKey)
{
    // Everything the child needs is made before the fork.
    std::string executable, mode, file, key;
    try {
        executable = thisExecutable();
        mode = decoderMode;
        file = path;
        key = colorKey ? "1" : "0";
    } catch (const std::bad_alloc&) {
        failure = TrialResult::noRoom;
        return;
    }
    // Four arguments before the null, the count enterDecoderMode checks for. The pointers lead
    // into the strings above, which must outlive the fork.
    char* const argv[] = {executable.data(), mode.data(), file.data(), key.data(), nullptr};
    if (executable.empty())
        return;
    rlimit descriptors{};
    if (getrlimit(RLIMIT_NOFILE, &descriptors) != 0)
        descriptors.rlim_cur = 1024;
    int answerPipe[2];
    if (pipe2(answerPipe, O_CLOEXEC) != 0)
        return;
    // Taken before the fork, so that the child can compare it with getppid() and notice a parent
    // that has already died.
    const pid_t parent = getpid();
    const pid_t forked = fork();
    if (forked == 0)
        execDecoder(parent, answerPipe[1], argv, descriptors.rlim_cur);
    // With this copy left open, a child that died early would never show as end of file, and the
    // reader would wait out its deadline.
    close(answerPipe[1]);
    if (forked < 0) {
        close(answerPipe[0]);
        return;
    }
    child = forked;
    answer = answerPipe[0];
}

TrialDecode::~TrialDecode()
{
    if (answer >= 0)
        close(answer);
    if (child > 0) {
        // Killed first, as waitpid would otherwise block until the child ended by itself.
        kill(child, SIGKILL);
        reapedCleanly(child);
    }
}

TrialResult TrialDecode::finish(DecodedImage& image, const std::function<bool()>& abandon)
{
    image = DecodedImage{};
    if (child <= 0)
        return failure;
    TrialResult result = readAnswer(answer, image, abandon);
    close(answer);
    answer = -1;
    // A child that is done has exited or is about to; any other is stopped
    // here. Only a child seen to exit cleanly vouches for its answer.
    if (result != TrialResult::decoded)
        kill(child, SIGKILL);
    const bool clean = reapedCleanly(child);
    // Once reaped, the pid may be reused; clearing it keeps the destructor from signalling another
    // process.
    child = -1;
    if (result == TrialResult::decoded && !clean)
        result = TrialResult::unreadable;
    // Width and height stay, since a tooLarge result reports them.
    if (result != TrialResult::decoded)
        image.pixels.clear();
    return result;
}

TrialResult decodeInChild(const std::string& path, bool colorKey, DecodedImage& image,
                          const std::function<bool()>& abandon)
{
    return TrialDecode(path, colorKey).finish(image, abandon);
}
