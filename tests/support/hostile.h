#pragma once

// Helpers for running the program under hostile conditions: pipes nobody
// reads, limits and closed descriptors, processes to look for.

#include <sys/types.h>

#include <string>
#include <vector>

// A named pipe whose read end the test holds and never reads, so whatever
// the program writes to it stays queued. Pass path() as the program's
// standard output; the read end is open before the program opens the other.
class UnreadPipe {
public:
    explicit UnreadPipe(const std::string& path);
    ~UnreadPipe();
    UnreadPipe(const UnreadPipe&) = delete;
    UnreadPipe& operator=(const UnreadPipe&) = delete;

    const std::string& path() const { return fifoPath; }
    // Bytes written and not read, and what the pipe holds at most.
    int queued() const;
    int capacity() const;
    // Shrinks the pipe to one page, so it fills in seconds.
    void shrink();
    // Closes the read end: the program's writes then fail.
    void closeReadEnd();

private:
    std::string fifoPath;
    int readFd = -1;
};

// Limits to start a process under (0 leaves one as it is), and which of
// its standard descriptors to start it without.
struct Constraints {
    long addressSpace = 0; // RLIMIT_AS, in bytes
    long fileSize = 0;     // RLIMIT_FSIZE, in bytes
    int descriptors = 0;   // RLIMIT_NOFILE
    bool closeInput = false;
    bool closeOutput = false;
    bool closeError = false;
};

// `argv` started under `constraints`, with no descriptor but the standard
// ones (see constrained.cpp).
std::vector<std::string> underConstraints(const Constraints& constraints, const std::vector<std::string>& argv);

// Processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent);
// True when the process no longer runs: gone, or a zombie no one reaped.
bool hasEnded(pid_t pid);
