#pragma once

#include "pictures.h"
#include "process.h"

#include <memory>
#include <string>

// A screenshot in plain colours.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Writes a screenshot as a PNG, for people to look at.
void writePng(const std::string& path, const Screenshot& shot);
// Writes a picture as an RGBA PNG with one alpha value per pixel.
void writePngWithAlpha(const std::string& path, const Picture& picture, const std::vector<Uint8>& alpha);

// A private Xvfb server of its own display number, of the given depth and
// size (800 x 600 unless told), stopped when the object goes.
class XServer {
public:
    explicit XServer(int depth, int width = 800, int height = 600);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return displayName; }
    // The whole screen, read with xwd.
    Screenshot screenshot();
    // Runs xdotool against this display; returns its exit status.
    int xdotool(const std::vector<std::string>& arguments);

private:
    ScratchDir scratch;
    std::unique_ptr<ChildProcess> server;
    std::string displayName;
};

// Waits until a program on the driven clock holds its frame (the pause file
// exists), takes a screenshot and lets the program go on.
Screenshot shootHeldFrame(XServer& server, ChildProcess& program, const std::string& pauseFile);

// Reads an XWD file of a TrueColor or DirectColor screen.
Screenshot readXwd(const std::string& bytes);

// Reads a BMP file, such as a screen dump of the driven clock.
Screenshot readBmp(const std::string& path);
