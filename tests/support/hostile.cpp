/*
 * Creates awkward conditions for a program under test and looks at the processes that result.
 * UnreadPipe owns a descriptor that is -1 once closed, underConstraints only builds a command line
 * and starts nothing, and the process queries read /proc afresh at each call, so an answer can be
 * out of date as soon as it is given.
 */
#include "hostile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

UnreadPipe::UnreadPipe(const std::string& path) : fifoPath(path)
{
    // mkfifo fails if the path exists already, so each pipe needs an unused one.
    if (mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed: " + path);
    // Non-blocking, so opening needs no writer; the writer's open then
    // finds a reader and does not wait.
    readFd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // the program must not hold it too
    if (readFd < 0)
        throw std::runtime_error("cannot open the read end of " + path);
}

UnreadPipe::~UnreadPipe()
{
    closeReadEnd();
}

int UnreadPipe::queued() const
{
    int bytes = 0;
    // An open, empty pipe gives 0; -1 means that the read end is closed or the query failed.
    return readFd >= 0 && ioctl(readFd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

int UnreadPipe::capacity() const
{
    return readFd >= 0 ? fcntl(readFd, F_GETPIPE_SZ) : -1;
}

void UnreadPipe::shrink()
{
    // Linux refuses a size too small for the data already queued, so shrink before the program
    // writes much.
    if (fcntl(readFd, F_SETPIPE_SZ, 4096) < 0)
        throw std::runtime_error("cannot shrink the pipe");
}

void UnreadPipe::closeReadEnd()
{
    if (readFd >= 0)
        close(readFd);
    // Lets the destructor run after a test has closed the pipe itself, without closing a number
    // that may since belong to another file.
    readFd = -1;
}

std::vector<std::string> underConstraints(const Constraints& constraints, const std::vector<std::string>& argv)
{
    std::vector<std::string> limited = {CONSTRAINED_PROGRAM};
    auto limit = [&](const char* option, long value) {
        if (value > 0)
            limited.push_back(std::string(option) + "=" + std::to_string(value));
    };
    limit("--as", constraints.addressSpace);
    limit("--fsize", constraints.fileSize);
    limit("--nofile", constraints.descriptors);
    // The option is passed even with nothing to close. A fileSize of 1000 with closeInput gives
    // "--fsize=1000", "--close=0", "--", then the command.
    limited.push_back(std::string("--close=") + (constraints.closeInput ? "0" : "")
                      + (constraints.closeOutput ? "1" : "") + (constraints.closeError ? "2" : ""));
    limited.push_back("--");
    limited.insert(limited.end(), argv.begin(), argv.end());
    return limited;
}

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc)
        return children;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Only entries whose whole name is a number are processes.
        if (pid <= 0 || *end != '\0')
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // pid (command) state ppid ...; the command may hold spaces and brackets.
        size_t close = text.rfind(')');
        // A process may end between the listing and this read; its text is then empty and it is
        // skipped.
        if (close == std::string::npos)
            continue;
        // Searching for the last bracket makes "12 (a) b) S 7" leave " S 7", so ppid reads 7.
        std::istringstream rest(text.substr(close + 1));
        char state = 0;
        long ppid = 0;
        if (rest >> state >> ppid && ppid == parent)
            children.push_back(pid_t(pid));
    }
    closedir(proc);
    return children;
}

bool hasEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return true;
    // Skips the bracket and the space: in "12 (sh) Z 7" this is 'Z'.
    const char state = text[close + 2];
    return state == 'Z' || state == 'X';
}
