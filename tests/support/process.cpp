#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fullscr-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    dirPath = buffer.data();
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // Restore permissions a test may have taken away, so removal succeeds.
    for (auto& entry : std::filesystem::recursive_directory_iterator(dirPath, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dirPath, ignored);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int countLines(const std::string& text, const std::string& line)
{
    int count = 0;
    for (const std::string& each : splitLines(text))
        count += each == line;
    return count;
}

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

namespace {

std::vector<std::string> childEnvironment(const ProcessOptions& options)
{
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
    return open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

} // namespace

ChildProcess::ChildProcess(const ProcessOptions& processOptions) : options(processOptions)
{
    std::vector<std::string> environment = childEnvironment(options);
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
    if (childPid < 0)
        throw std::runtime_error("fork failed");
    if (childPid == 0) {
        // Its own process group, so a terminal's signals do not reach it.
        setpgid(0, 0);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        int nullFd = open("/dev/null", O_RDONLY);
        dup2(nullFd, STDIN_FILENO);
        if (options.unprivilegedUid >= 0 && geteuid() == 0
            && (setgid(gid_t(options.unprivilegedUid)) != 0 || setuid(uid_t(options.unprivilegedUid)) != 0))
            _exit(125);
        if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(outFd);
    close(errFd);
}

ChildProcess::~ChildProcess()
{
    if (!reaped && childPid > 0) {
        kill(childPid, SIGKILL);
        waitpid(childPid, nullptr, 0);
    }
}

bool ChildProcess::running()
{
    if (reaped)
        return false;
    rusage usage{};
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
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool ChildProcess::waitForLines(const std::string& line, int count, double timeoutSeconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (countLines(out(), line) < count) {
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
