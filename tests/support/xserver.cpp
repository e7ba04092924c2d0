#include "xserver.h"

#include <signal.h>

#include <chrono>
#include <stdexcept>

XServer::XServer(int depth, int width, int height)
{
    ProcessOptions options;
    options.argv = {FULLSCR_SOURCE_DIR "/scripts/xvfb.sh", std::to_string(depth),
                    std::to_string(width) + "x" + std::to_string(height)};
    options.stdoutPath = scratch.file("display");
    options.stderrPath = scratch.file("xvfb.log");
    server = std::make_unique<ChildProcess>(options);

    // The server prints its display number on a line once it takes clients.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string number;
    while ((number = server->out()).find('\n') == std::string::npos) {
        if (!server->running() || std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("Xvfb did not start: " + server->err());
        sleepSeconds(0.01);
    }
    displayName = ":" + number.substr(0, number.find('\n'));
}

XServer::~XServer()
{
    server->signal(SIGTERM);
    server->wait(10.0); // and then the process's own destructor kills what is left
}

Picture XServer::screenshot()
{
    ProcessOptions options;
    options.argv = {"/usr/bin/xwd", "-root", "-silent", "-display", displayName, "-out", scratch.file("shot.xwd")};
    if (runCommand(options, 20.0) != 0)
        throw std::runtime_error("xwd failed");
    return readXwd(readFile(scratch.file("shot.xwd")));
}

int XServer::xdotool(const std::vector<std::string>& arguments)
{
    ProcessOptions options;
    options.argv = {"/usr/bin/xdotool"};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.setEnv = {{"DISPLAY", displayName}};
    return runCommand(options, 20.0);
}
