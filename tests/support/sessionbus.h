#pragma once

// Private D-Bus buses for the tests: a bus daemon of the session kind, which
// stands in for the desktop's session bus or, named by
// DBUS_SYSTEM_BUS_ADDRESS, for the system bus; and a monitor that writes
// every method call sent on a bus to a file.

#include "files.h"
#include "process.h"

#include <optional>
#include <string>

// The first whole line that `path` holds once `writer` has written it.
// Throws when none comes within ten seconds.
std::string waitForFirstLine(const std::string& path, const ChildProcess& writer);

class PrivateBus {
public:
    // `uid` runs the bus as that user when the tests run as root (a bus
    // takes clients of its own user only); -1 runs it as the test's.
    explicit PrivateBus(int uid = -1);
    const std::string& address() const { return busAddress; }

    // From here on, every method call on the bus is written down.
    void watchMethodCalls();
    // What was called since watchMethodCalls, in dbus-monitor's words.
    std::string methodCalls() const { return readFile(scratch.file("calls.txt")); }

private:
    ScratchDir scratch;
    int busUid;
    std::optional<ChildProcess> daemon;
    std::optional<ChildProcess> monitor;
    std::string busAddress;
};
