#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// A scratch folder, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return dirPath; }
    std::string file(const std::string& name) const { return dirPath + "/" + name; }

private:
    std::string dirPath;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
std::vector<std::string> splitLines(const std::string& text);
int countLines(const std::string& text, const std::string& line);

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

// A child process with its output going to files. Killed and reaped on
// destruction if it is still running.
class ChildProcess {
public:
    explicit ChildProcess(const ProcessOptions& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return childPid; }
    bool running();
    void signal(int signalNumber);
    // Waits for the exit; returns the exit status, 128 + signal number when
    // killed by a signal, or -1 on timeout (the child is left running).
    int wait(double timeoutSeconds);
    std::string out() const { return readFile(options.stdoutPath); }
    std::string err() const { return readFile(options.stderrPath); }
    // Polls stdout until `predicate`-like count of `line` is reached.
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

void sleepSeconds(double seconds);
