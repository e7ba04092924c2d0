// Starts a program under limits and without some of its standard
// descriptors, as a parent that hands on little would:
//   constrained [--as=BYTES] [--fsize=BYTES] [--nofile=N] [--close=012] -- PROGRAM [ARGUMENT...]
// Every descriptor above 2 is closed first (a test runner's own included),
// then those --close lists; each limit is set soft and hard. Exits with
// 127 when PROGRAM cannot be run, and 2 on bad arguments.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool setLimit(int resource, const char* value)
{
    const rlim_t amount = std::strtoull(value, nullptr, 10);
    const rlimit limit{amount, amount};
    return setrlimit(resource, &limit) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int at = 1;
    const char* closing = "";
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
        const char* option = argv[at];
        bool set = true;
        if (std::strncmp(option, "--as=", 5) == 0)
            set = setLimit(RLIMIT_AS, option + 5);
        else if (std::strncmp(option, "--fsize=", 8) == 0)
            set = setLimit(RLIMIT_FSIZE, option + 8);
        else if (std::strncmp(option, "--nofile=", 9) == 0)
            set = setLimit(RLIMIT_NOFILE, option + 9);
        else if (std::strncmp(option, "--close=", 8) == 0)
            closing = option + 8;
        else
            return 2;
        if (!set)
            return 2;
    }
    if (at + 1 >= argc)
        return 2;
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
    for (const char* fd = closing; *fd; ++fd)
        if (*fd >= '0' && *fd <= '2')
            close(*fd - '0');
    execv(argv[at + 1], argv + at + 1);
    return 127;
}
