#pragma once

#include "pictures.h"
#include "process.h"

#include "base/screenmode.h"

#include <memory>
#include <string>
#include <vector>

// What a window of the named display shows (its real root window unless
// told: the whole screen), read with XGetImage, each channel widened to 8
// bits from the image's or the visual's own masks, at any depth of true
// colour. Throws when the display, the window or its image cannot be had.
Picture screenshotOf(const std::string& displayName, unsigned long window = 0);

// A private Xvfb server of its own display number, of the given depth and
// size (the program's mode unless told), stopped when the object goes.
// Started by scripts/xvfb.sh, as the other scripts start theirs. It keeps
// its state when its last client leaves, unless it `resets`, as Xvfb and
// Xorg do by default.
enum class ServerReset { never, whenLastClientLeaves };
// The server's IPC namespace: the tests' own, or one of its own where
// another process left a System V segment open to all (id 0, 0xAB bytes),
// as a server in a container may have.
enum class ServerIpc { tests, ownWithAStrangersSegment };

class XServer {
public:
    explicit XServer(int depth, int width = screenWidth, int height = screenHeight,
                     ServerReset reset = ServerReset::never, ServerIpc ipc = ServerIpc::tests);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return displayName; }
    // The whole screen (see screenshotOf).
    Picture screenshot() const;
    // Runs xdotool against this display; returns its exit status.
    int xdotool(const std::vector<std::string>& arguments);

private:
    ScratchDir scratch;
    std::unique_ptr<ChildProcess> server;
    std::string displayName;
};
