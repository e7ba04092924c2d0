#pragma once

#include "images/imageload.h"

#include <sys/types.h>

#include <functional>
#include <string>

// The image library has decoders that crash or never return on some
// malformed files (fuzz/crashers/ holds some). So an image file is decoded
// in a short-lived child process that reads it once and hands the pixels
// back through a pipe: the program itself never runs a decoder, and a file
// that changes meanwhile can only change what the child sends.
//
// The child is the executable started anew (fork, then exec) in a decoder
// mode that it enters before main: the caller may have threads by then (the
// video library's), and a forked copy of a threaded process could deadlock
// in the image library, malloc or stdio, and would hold the caller's X
// connection. Between the fork and the exec the child only makes system
// calls.
//
// The child dies with the program, runs under an address-space limit, and
// is given a few seconds by the monotonic clock. It holds no descriptor of
// the program's but the standard ones, closed by whatever way the kernel
// allows. Whatever goes wrong with it or with the machinery (no fork, no
// exec, no pipe, a crash, a short or malformed answer, a child that cannot
// be waited for) makes the file unreadable.

enum class TrialResult {
    decoded,
    unreadable,
    tooLarge, // as decodeImage says; the image's width and height tell the size when known
    abandoned, // `abandon` said so while the child was working; it is gone
    noRoom,    // this process has no memory to take the image in; no child is left
};

constexpr int trialTimeoutMs = 5000;
// Room for the child to decode in, above what it inherits: enough for the
// largest image shown (16 MiB as decoded, 16 MiB more as ARGB) and the
// decoder's own buffers, while any file keeps the program's peak far below
// 300 MB.
constexpr long trialAddressSpaceBudget = 128L * 1024 * 1024;
// The child's whole address space where /proc cannot tell what it maps at
// its start: the budget and twice what the whole program maps once its
// display is up (under 40 MiB on either SDL 1.2 library).
constexpr long trialAddressSpaceWithoutProc = 256L * 1024 * 1024;

// A trial load under way: the child is started at once, and decodes while
// the caller goes on (several can decode side by side); finish() takes its
// answer. A trial never finished is stopped with its child.
class TrialDecode {
public:
    TrialDecode(const std::string& path, bool colorKey);
    ~TrialDecode();
    TrialDecode(const TrialDecode&) = delete;
    TrialDecode& operator=(const TrialDecode&) = delete;

    // Waits for the child's answer, asking `abandon` meanwhile (at least
    // ten times a second). Once only.
    TrialResult finish(DecodedImage& image, const std::function<bool()>& abandon);

private:
    pid_t child = -1; // none: it could not be started, for `failure`
    int answer = -1; // the pipe the child answers on
    TrialResult failure = TrialResult::unreadable;
};

// Decodes `path` as decodeImage does, in a child. `abandon` is asked while
// waiting (at least ten times a second).
TrialResult decodeInChild(const std::string& path, bool colorKey, DecodedImage& image,
                          const std::function<bool()>& abandon);
