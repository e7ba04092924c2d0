#pragma once

// Child processes for the end-to-end tests, and standard error captured in
// the test's own process.

#include "files.h"

#include <sys/types.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct ProcessOptions {
    std::vector<std::string> argv;
    std::string workingDir;
    // Variables to set (a value) or remove (no value) in the child's environment.
    std::map<std::string, std::string> setEnv;
    std::vector<std::string> unsetEnv;
    std::string stdoutPath;
    std::string stderrPath;
    // When the tests run as root, run the child as this unprivileged user id
    // instead (file permissions do not bind root); -1 leaves it as it is.
    int unprivilegedUid = -1;
};

// A child process with its output going to files, leading a process group of
// its own (so a terminal's signals do not reach it). Destroyed while anything
// of that group still runs, it kills the whole group, so that a failing test
// leaves nothing behind: neither the child nor what the child started.
class ChildProcess {
public:
    explicit ChildProcess(const ProcessOptions& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Also the id of its process group.
    pid_t pid() const { return childPid; }
    bool running();
    // Signals the child alone.
    void signal(int signalNumber);
    // Waits for the exit; returns the exit status, 128 + signal number when
    // killed by a signal, or -1 on timeout (the child is left running).
    int wait(double timeoutSeconds);
    std::string out() const { return readFile(options.stdoutPath); }
    std::string err() const { return readFile(options.stderrPath); }
    // Polls standard output until `line` appears `count` times; false when
    // the time runs out or the child ends first.
    bool waitForLines(const std::string& line, int count, double timeoutSeconds);
    // Peak resident memory of the finished child, in kilobytes.
    long peakMemoryKb() const { return maxRssKb; }

private:
    ProcessOptions options;
    pid_t childPid = -1;
    int status = -1;
    bool reaped = false;
    long maxRssKb = 0;
};

// Runs a command to completion with a timeout; returns its status as wait().
int runCommand(const ProcessOptions& options, double timeoutSeconds);

// True while any process of the group is left, a zombie included.
bool processGroupExists(pid_t group);

void sleepSeconds(double seconds);

// Sends what this process writes to standard error into a temporary file
// from construction until stop() (or destruction, which discards it).
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Restores standard error and returns what was written meanwhile.
    std::string stop();

private:
    std::FILE* file = nullptr;
    int savedFd = -1;
};

// What a piece of code writes to standard error.
template <typename Action> std::string captureStderr(Action action)
{
    StderrCapture capture;
    action();
    return capture.stop();
}
