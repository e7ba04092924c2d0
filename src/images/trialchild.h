#pragma once

// The child of a trial load (trialload.h): the program's own executable
// started anew with a first argument that makes it a decoder, which runs
// before main (before anything else of the executable has run), decodes
// the file under an address-space limit, writes the answer and the pixels
// to its standard output and ends.

#include <SDL.h>

#include <sys/resource.h>
#include <sys/types.h>

#include <string>

// The first argument that starts the executable as a decoder.
constexpr char decoderMode[] = "--fullscr-decode-image";

// What the child sends ahead of the pixels.
struct TrialAnswer {
    Sint32 result;
    Sint32 width;
    Sint32 height;
};

// This executable's path, to start it anew as a decoder.
std::string thisExecutable();

// In the child between fork and exec, where only calls that are safe in a
// signal handler are allowed: the answer to `answerFd` as standard output,
// nothing else of the program's open, then the executable with `argv`.
[[noreturn]] void execDecoder(pid_t parent, int answerFd, char* const* argv, rlim_t descriptorLimit);
