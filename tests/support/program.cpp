#include "program.h"

namespace {

std::string leakOptions(const std::string& suppressions)
{
    return "suppressions=" + suppressions + ":print_suppressions=0";
}

} // namespace

ProcessOptions programOptions(const ScratchDir& scratch, const std::string& workingDir)
{
    ProcessOptions options;
    options.argv = {FULLSCR_PROGRAM};
    options.workingDir = workingDir;
    options.stdoutPath = scratch.file("stdout.txt");
    options.stderrPath = scratch.file("stderr.txt");
    // Read only by a sanitized build: any report fails the run. A request
    // the allocator cannot meet returns null, as it does in a plain build.
    options.setEnv["ASAN_OPTIONS"] = "allocator_may_return_null=1";
    options.setEnv["LSAN_OPTIONS"] = leakOptions(LEAK_SUPPRESSIONS);
    options.setEnv["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1";
    return options;
}

void useReachableLeakSuppressions(ProcessOptions& options, const ScratchDir& scratch)
{
    const std::string copy = scratch.file("lsan.supp");
    writeFile(copy, readFile(LEAK_SUPPRESSIONS));
    options.setEnv["LSAN_OPTIONS"] = leakOptions(copy);
}

void useDrivenClock(ProcessOptions& options, const DrivenClockSettings& settings, const std::string& library)
{
    options.setEnv["LD_PRELOAD"] = library;
    // A sanitized program wants its runtime first; the preload library is not instrumented.
    options.setEnv["ASAN_OPTIONS"] += ":verify_asan_link_order=0";
    for (const auto& [name, value] : environmentOf(settings))
        options.setEnv[name] = value;
}

std::vector<std::string> linesOfLastFrame(const std::string& out)
{
    std::vector<std::string> last;
    for (const std::string& line : splitLines(out)) {
        if (line == "[DEBUG] Frame start")
            last.clear();
        last.push_back(line);
    }
    return last;
}
