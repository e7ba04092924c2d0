/*
 * Runs a virtual X server as a child process, learns its display number from the child's standard
 * output and reads windows back as pictures. The constructor blocks until that number is there, so
 * screenshots and xdotool can use the display name at once. Each picture is taken over a
 * connection opened and closed for it alone, which also lets the free function read displays that
 * no XServer owns. Xlib's error handler and the error counter are shared by the whole process, so
 * pictures must not be taken from two threads at once.
 */
#include "xserver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <chrono>
#include <stdexcept>

XServer::XServer(int depth, int width, int height, ServerReset reset, ServerIpc ipc)
{
    ProcessOptions options;
    if (reset == ServerReset::whenLastClientLeaves)
        options.setEnv["XVFB_RESETS"] = "1";
    if (ipc == ServerIpc::ownWithAStrangersSegment)
        options.setEnv["XVFB_STRANGERS_SEGMENT"] = "1";
    options.argv = {FULLSCR_SOURCE_DIR "/scripts/xvfb.sh", std::to_string(depth),
                    std::to_string(width) + "x" + std::to_string(height)};
    // Both files lie in scratch, declared before server in the class and so destroyed after it:
    // they outlast the process that writes them.
    options.stdoutPath = scratch.file("display");
    options.stderrPath = scratch.file("xvfb.log");
    server = std::make_unique<ChildProcess>(options);

    // The server prints its display number on a line once it takes clients.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string number;
    // Waits for the newline and not just for digits: read midway, 105 could pass for 10.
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

namespace {

// The channel's bits of `pixel` as the top bits of a byte.
std::uint8_t channel(unsigned long pixel, unsigned long mask)
{
    // __builtin_ctzl is undefined for 0.
    if (mask == 0)
        return 0;
    const int shift = __builtin_ctzl(mask);
    const int bits = __builtin_popcountl(mask);
    const unsigned long value = (pixel & mask) >> shift;
    // Mask 0xF800 gives shift 11 and 5 bits, so a full 31 becomes 31 << 3 = 248, the low bits
    // staying zero; of ten bits two are dropped, 1023 >> 2 = 255.
    return std::uint8_t(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

// XGetImage reports a window that is not viewable as an X error; the
// default handler would end the test.
int xErrors = 0;
int countXError(Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

} // namespace

Picture screenshotOf(const std::string& displayName, unsigned long window)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        throw std::runtime_error("cannot open the display " + displayName);
    const Window target = window ? Window(window) : DefaultRootWindow(display);
    xErrors = 0;
    XErrorHandler previous = XSetErrorHandler(countXError);
    XWindowAttributes attributes{};
    XImage* image = nullptr;
    if (XGetWindowAttributes(display, target, &attributes))
        image = XGetImage(display, target, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                          ZPixmap);
    // A round trip, so that an error still under way is counted before the previous handler is
    // back.
    XSync(display, False);
    XSetErrorHandler(previous);
    // Frees what is held and hands back the exception for the caller to throw; image may still be
    // null here.
    const auto fail = [&] {
        if (image)
            XDestroyImage(image);
        XCloseDisplay(display);
        return std::runtime_error("cannot read a true-colour picture of window " + std::to_string(window) + " on "
                                  + displayName);
    };
    if (!image || xErrors)
        throw fail();
    // The masks of the image, or else of the window's visual.
    const unsigned long red = image->red_mask ? image->red_mask : attributes.visual->red_mask;
    const unsigned long green = image->green_mask ? image->green_mask : attributes.visual->green_mask;
    const unsigned long blue = image->blue_mask ? image->blue_mask : attributes.visual->blue_mask;
    // Without any mask a pixel value cannot be split into channels.
    if ((red | green | blue) == 0)
        throw fail();
    Picture shot(attributes.width, attributes.height, black);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            shot.at(x, y) = {channel(pixel, red), channel(pixel, green), channel(pixel, blue)};
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    return shot;
}

Picture XServer::screenshot() const
{
    return screenshotOf(displayName);
}

int XServer::xdotool(const std::vector<std::string>& arguments)
{
    ProcessOptions options;
    options.argv = {"/usr/bin/xdotool"};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.setEnv = {{"DISPLAY", displayName}};
    return runCommand(options, 20.0);
}
