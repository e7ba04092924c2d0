/*
 * Runs a bus daemon and, on request, a monitor as child processes, and learns from the first line
 * each one prints that it is ready.
 */
#include "sessionbus.h"

#include <stdexcept>

std::string waitForFirstLine(const std::string& path, const ChildProcess& writer)
{
    // A thousand tries 0.01 seconds apart make about ten seconds. Waiting for the newline keeps a
    // half-written line from being returned.
    for (int i = 0; i < 1000; ++i) {
        const std::string text = readFile(path);
        if (text.find('\n') != std::string::npos)
            return splitLines(text).at(0);
        sleepSeconds(0.01);
    }
    throw std::runtime_error("no line in " + path + "; the writer said: " + writer.err());
}

PrivateBus::PrivateBus(int uid) : busUid(uid)
{
    ProcessOptions options;
    // With --nofork the daemon stays the child that ChildProcess started, and the address goes to
    // descriptor 1, which is address.txt.
    options.argv = {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"};
    options.stdoutPath = scratch.file("address.txt");
    options.stderrPath = scratch.file("daemon.err");
    options.unprivilegedUid = uid;
    daemon.emplace(options);
    busAddress = waitForFirstLine(scratch.file("address.txt"), *daemon);
}

void PrivateBus::watchMethodCalls()
{
    ProcessOptions options;
    options.argv = {"/usr/bin/dbus-monitor", "--address", busAddress, "type='method_call'"};
    options.stdoutPath = scratch.file("calls.txt");
    options.unprivilegedUid = busUid;
    monitor.emplace(options);
    // The monitor's first line (its own name, given by the bus) says it listens.
    waitForFirstLine(scratch.file("calls.txt"), *monitor);
}
