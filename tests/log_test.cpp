#include "base/log.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A pipe in place of standard output for the length of a test.
class StdoutPipe {
public:
    StdoutPipe()
    {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        if (pipe(ends) != 0)
            throw std::runtime_error("pipe failed");
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        ends[1] = -1;
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    ~StdoutPipe()
    {
        dup2(saved, STDOUT_FILENO);
        close(saved);
        if (ends[0] >= 0)
            close(ends[0]);
    }
    std::string drain()
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        return text;
    }

private:
    int saved = -1;
    int ends[2] = {-1, -1};
};

TEST(Log, ToAFileWritesWholeLinesInOrder)
{
    ScratchDir scratch;
    std::FILE* file = std::fopen(scratch.file("log.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 3000; ++i)
        logLine(file, "[DEBUG] line %d\n", i);
    std::fclose(file);
    std::vector<std::string> lines = splitLines(readFile(scratch.file("log.txt")));
    ASSERT_EQ(lines.size(), 3000u);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(lines[size_t(i)], "[DEBUG] line " + std::to_string(i));
}

// Logs fifty lines of 16 bytes to a file limited to 100 bytes, and exits.
[[noreturn]] void logUnderSizeLimit(const std::string& path, const char* mode)
{
    const rlimit limit{100, RLIM_INFINITY};
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (!file || setrlimit(RLIMIT_FSIZE, &limit) != 0)
        std::_Exit(2);
    for (int i = 0; i < 50; ++i)
        logLine(file, "[DEBUG] line %02d\n", i);
    std::_Exit(0);
}

// Written or appended to, a file at its size limit takes the lines that fit
// and drops the rest whole, and the process goes on: SIGXFSZ, at its
// default, would end it. In a process of its own, for the limit.
TEST(Log, AFileAtItsSizeLimitDropsWholeLinesAndEndsNothing)
{
    for (const char* mode : {"w", "a"}) {
        SCOPED_TRACE(mode);
        ScratchDir scratch;
        const std::string path = scratch.file("log.txt");
        EXPECT_EXIT(logUnderSizeLimit(path, mode), ::testing::ExitedWithCode(0), "");
        const std::vector<std::string> lines = splitLines(readFile(path));
        ASSERT_EQ(lines.size(), 6u) << readFile(path);
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], "[DEBUG] line 0" + std::to_string(i));
        EXPECT_EQ(readFile(path).size(), 96u);
    }
}

TEST(Log, AFullPipeDropsWholeLinesAndNeverBlocks)
{
    StdoutPipe pipe;
    makeLogStreamsNonBlocking();
    // Far more than a pipe holds; a blocking write would hang here.
    for (int i = 0; i < 20000; ++i)
        logLine(stdout, "[DEBUG] line %05d\n", i);
    std::vector<std::string> lines = splitLines(pipe.drain());
    ASSERT_GT(lines.size(), 100u);
    ASSERT_LT(lines.size(), 20000u);
    // Those that went in are whole and in order, from the first on.
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], "[DEBUG] line " + std::string(5 - std::to_string(i).size(), '0') + std::to_string(i));
    // Room again: the next line goes through.
    logLine(stdout, "[DEBUG] after\n");
    EXPECT_EQ(pipe.drain(), "[DEBUG] after\n");
}

TEST(Log, LeavesThePipeBlockingForItsOtherWriters)
{
    StdoutPipe pipe;
    const int sibling = dup(STDOUT_FILENO); // shares the description, as a shell or sibling would
    makeLogStreamsNonBlocking();
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(fcntl(sibling, F_GETFL) & O_NONBLOCK, 0);
    close(sibling);
}

} // namespace
