#include "launcher/options.h"

#include "base/printable.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <getopt.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

const char usageText[] =
    "Usage: fullscr [-window [-geometry WxH+X+Y] | -root | -window-id ID] [-visual default] [-debug]\n"
    "Plays a seaside animation full screen until a key or the mouse is touched.\n"
    "  -window           in a window of its own, 800x600 or as -geometry says; a key or closing it ends it\n"
    "  -root             in the root window, or in XSCREENSAVER_WINDOW when that is set\n"
    "  -window-id ID     in the X window ID (hex with 0x, or decimal), as a screensaver hack\n"
    "  -visual VISUAL    default, or the visual of the host's window drawn in; any other is refused\n"
    "  -fps, -mono, -install  taken from screensaver hosts, and ignored\n"
    "  -debug            pass the program's [DEBUG] lines on\n"
    "  -version, -help   show the version or this, and end\n"
    "Each option takes one dash or two. With XSCREENSAVER_WINDOW alone it draws in that window.\n";

unsigned long parseWindowId(const char* text)
{
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    if (*digits == '\0')
        return 0;
    for (const char* p = digits; *p; ++p)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(*p)) : std::isdigit(static_cast<unsigned char>(*p))))
            return 0;
    errno = 0;
    const unsigned long long id = std::strtoull(digits, nullptr, hex ? 16 : 10);
    return errno == 0 && id <= 0xFFFFFFFFull ? static_cast<unsigned long>(id) : 0;
}

namespace {

enum OptionCode {
    helpOption = 'h',
    rootOption = 'r',
    windowIdOption = 'w',
    windowOption = 256,
    geometryOption,
    visualOption,
    debugOption,
    versionOption,
    ignoredOption,
};

const option longOptions[] = {
    {"help", no_argument, nullptr, helpOption},
    {"version", no_argument, nullptr, versionOption},
    {"root", no_argument, nullptr, rootOption},
    {"window", no_argument, nullptr, windowOption},
    {"window-id", required_argument, nullptr, windowIdOption},
    {"geometry", required_argument, nullptr, geometryOption},
    {"visual", required_argument, nullptr, visualOption},
    {"debug", no_argument, nullptr, debugOption},
    // What the hosts pass for their own hacks' sake: a frame rate drawn over
    // the scene, a display without colour, a colormap to install. The scene
    // is drawn in true colour with no colormap, and shows no frame rate.
    {"fps", no_argument, nullptr, ignoredOption},
    {"mono", no_argument, nullptr, ignoredOption},
    {"install", no_argument, nullptr, ignoredOption},
    {nullptr, 0, nullptr, 0},
};

// The window's size the program takes (settings.cpp): 1 to 16384 a side.
constexpr unsigned largestSide = 16384;

// WxH, +X+Y or both, X's own notation, the place from the top left corner
// (a place from the other edges would need the screen's size, which the
// command does not ask for). False for anything else.
bool readGeometry(const char* text, Options& options)
{
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
    const int given = XParseGeometry(text, &x, &y, &width, &height);
    const int size = given & (WidthValue | HeightValue), place = given & (XValue | YValue);
    if ((size != 0 && size != (WidthValue | HeightValue)) || (place != 0 && place != (XValue | YValue))
        || (given & (XNegative | YNegative)) || (size == 0 && place == 0))
        return false;
    if (size) {
        if (width < 1 || height < 1 || width > largestSide || height > largestSide)
            return false;
        options.width = int(width);
        options.height = int(height);
    }
    if (place)
        options.place = std::make_pair(x, y);
    return true;
}

std::string missingValue(int code)
{
    switch (code) {
    case windowIdOption:
        return "a window id";
    case geometryOption:
        return "a geometry (WIDTHxHEIGHT+X+Y)";
    default:
        return "a visual";
    }
}

} // namespace

Options parseArguments(int argc, char** argv, const char* saverWindow)
{
    Options options;
    bool windowIdGiven = false;
    Target asked = Target::fullScreen; // by the last of -root and -window
    // The leading '+' stops at the first word that is not an option, so it
    // is reported below; ':' makes a missing value its own case; getopt's own
    // messages are off, as the command words its lines itself.
    opterr = 0;
    optind = 1;
    for (int code; options.error.empty() && (code = getopt_long_only(argc, argv, "+:", longOptions, nullptr)) != -1;) {
        const std::string given = printable(argv[optind - 1]);
        switch (code) {
        case helpOption:
            options.help = true;
            break;
        case versionOption:
            options.version = true;
            break;
        case rootOption:
            asked = Target::root;
            break;
        case windowOption:
            asked = Target::ownWindow;
            break;
        case windowIdOption:
            if (!(options.window = parseWindowId(optarg)))
                options.error = "not a window id: " + printable(optarg);
            windowIdGiven = true;
            break;
        case geometryOption:
            if (!readGeometry(optarg, options))
                options.error = "not a geometry: " + printable(optarg) + " (WIDTHxHEIGHT, +X+Y or both)";
            break;
        case visualOption:
            options.visual = strcasecmp(optarg, "default") == 0 ? "" : optarg;
            break;
        case debugOption:
            options.debug = true;
            break;
        case ignoredOption:
            break;
        case ':':
            options.error = given + " needs " + missingValue(optopt);
            break;
        default:
            options.error = "unknown argument: " + given + " (try --help)";
            break;
        }
    }
    if (options.error.empty() && optind < argc)
        options.error = "unknown argument: " + printable(argv[optind]) + " (try --help)";
    if (!options.error.empty() || options.help || options.version)
        return options;

    if (windowIdGiven) {
        options.target = Target::window;
    } else if (asked == Target::ownWindow) {
        options.target = Target::ownWindow;
    } else if (saverWindow && *saverWindow) {
        if (!(options.window = parseWindowId(saverWindow)))
            options.error = "XSCREENSAVER_WINDOW is not a window id: " + printable(saverWindow);
        options.target = Target::window;
    } else {
        options.target = asked;
    }
    // Full screen and in its own window the program takes the screen's
    // visual; only a host's window, looked at later, has one of its own.
    if (options.error.empty() && !options.visual.empty()
        && (options.target == Target::fullScreen || options.target == Target::ownWindow))
        options.error = "cannot use the visual " + printable(options.visual)
                        + ": only the default one is used outside a host's window";
    return options;
}
