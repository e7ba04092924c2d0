/*
 * Starts a command with its output going to files, follows it to its exit and kills what is left
 * of its process group. The constructor builds the argument and environment arrays before it
 * forks, so the child's branch does little more than make system calls. Exit status and peak
 * memory are stored by running(), which wait() and waitForLines() poll; the reaped flag it sets
 * tells the other methods whether the child is still there to signal or collect. Separately, this
 * process's standard error is diverted to a temporary file by swapping its descriptor.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

namespace {

std::vector<std::string> childEnvironment(const ProcessOptions& options)
{
    // Removals come before settings, so a name in both lists ends up set. The split is at the
    // first '=': "A=b=c" gives A the value "b=c".
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const std::string& name : options.unsetEnv)
        variables.erase(name);
    for (const auto& [name, value] : options.setEnv)
        variables[name] = value;
    std::vector<std::string> result;
    for (const auto& [name, value] : variables)
        result.push_back(name + "=" + value);
    return result;
}

int openOutput(const std::string& path)
{
    int fd = open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    return fd;
}

} // namespace

ChildProcess::ChildProcess(const ProcessOptions& processOptions) : options(processOptions)
{
    std::vector<std::string> environment = childEnvironment(options);
    // The pointers lead into the strings of `options.argv` and `environment`, which must stay
    // unchanged until the fork has copied them.
    std::vector<char*> argv, envp;
    for (std::string& arg : options.argv)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    int outFd = openOutput(options.stdoutPath);
    int errFd = openOutput(options.stderrPath);

    childPid = fork();
    if (childPid < 0) {
        close(outFd);
        close(errFd);
        throw std::runtime_error("fork failed");
    }
    if (childPid == 0) {
        setpgid(0, 0);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        int nullFd = open("/dev/null", O_RDONLY);
        dup2(nullFd, STDIN_FILENO);
        // The group goes first: once setuid has given up root, setgid would be refused. The folder
        // is entered afterwards, with the new user's rights.
        if (options.unprivilegedUid >= 0 && geteuid() == 0
            && (setgid(gid_t(options.unprivilegedUid)) != 0 || setuid(uid_t(options.unprivilegedUid)) != 0))
            _exit(125);
        if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0)
            _exit(126);
        // No PATH search is made, and a relative argv[0] counts from workingDir. execve returns
        // only on failure, which wait() then reports as 127.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Made here as well as in the child, so the group exists before either
    // side goes on, and the destructor can never miss it.
    setpgid(childPid, childPid);
    close(outFd);
    close(errFd);
}

ChildProcess::~ChildProcess()
{
    if (childPid <= 0)
        return;
    // The group outlives its leader: the leader may be reaped and what it
    // started still run.
    kill(-childPid, SIGKILL);
    if (!reaped)
        waitpid(childPid, nullptr, 0);
}

bool ChildProcess::running()
{
    if (reaped)
        return false;
    rusage usage{};
    // The child can be collected once only, hence the flag: a second wait4 would fail, and failure
    // reads here as still running.
    if (wait4(childPid, &status, WNOHANG, &usage) == childPid) {
        reaped = true;
        maxRssKb = usage.ru_maxrss;
    }
    return !reaped;
}

void ChildProcess::signal(int signalNumber)
{
    if (!reaped)
        kill(childPid, signalNumber);
}

int ChildProcess::wait(double timeoutSeconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        sleepSeconds(0.01);
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool ChildProcess::waitForLines(const std::string& line, int count, double timeoutSeconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (countLines(out(), line) < count) {
        // Counted once more, as the lines may have arrived between the last count and the child's
        // end.
        if (std::chrono::steady_clock::now() > deadline || !running())
            return countLines(out(), line) >= count;
        sleepSeconds(0.02);
    }
    return true;
}

int runCommand(const ProcessOptions& options, double timeoutSeconds)
{
    ChildProcess child(options);
    return child.wait(timeoutSeconds);
}

bool processGroupExists(pid_t group)
{
    // Signal 0 is not delivered, only checked; EPERM means the group exists but belongs to another
    // user.
    return kill(-group, 0) == 0 || errno == EPERM;
}

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    file = std::tmpfile();
    if (!file)
        throw std::runtime_error(std::string("tmpfile failed: ") + std::strerror(errno));
    savedFd = dup(STDERR_FILENO);
    if (savedFd < 0 || dup2(fileno(file), STDERR_FILENO) < 0) {
        std::fclose(file);
        throw std::runtime_error(std::string("cannot redirect standard error: ") + std::strerror(errno));
    }
}

StderrCapture::~StderrCapture()
{
    if (file)
        stop();
}

std::string StderrCapture::stop()
{
    // Flushed while the descriptor still leads to the file, so that buffered text is captured too.
    std::fflush(stderr);
    dup2(savedFd, STDERR_FILENO);
    close(savedFd);
    std::string text;
    // The redirected descriptor shares the file's offset, which the writes have left at the end.
    std::rewind(file);
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    file = nullptr;
    return text;
}
