#include "launcher/options.h"

#include "shell/printable.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

const char usageText[] =
    "Usage: fullscr [--window-id ID | --root]\n"
    "Plays a seaside animation full screen until a key or mouse input.\n"
    "  --window-id ID  draw in the X window ID (hex with 0x, or decimal), as a screensaver hack\n"
    "  --root          draw in the root window, or in XSCREENSAVER_WINDOW when that is set\n"
    "  --help          show this and end\n"
    "The forms -window-id and -root work too. With XSCREENSAVER_WINDOW alone it draws in\n"
    "that window.\n";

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

enum OptionCode { helpOption = 'h', rootOption = 'r', windowIdOption = 'w' };

const option longOptions[] = {
    {"help", no_argument, nullptr, helpOption},
    {"root", no_argument, nullptr, rootOption},
    {"window-id", required_argument, nullptr, windowIdOption},
    {nullptr, 0, nullptr, 0},
};

} // namespace

Options parseArguments(int argc, char** argv, const char* saverWindow)
{
    Options options;
    bool root = false, windowGiven = false;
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
        case rootOption:
            root = true;
            break;
        case windowIdOption:
            if (!(options.window = parseWindowId(optarg)))
                options.error = "not a window id: " + printable(optarg);
            windowGiven = true;
            break;
        case ':':
            options.error = given + " needs a window id";
            break;
        default:
            options.error = "unknown argument: " + given + " (try --help)";
            break;
        }
    }
    if (options.error.empty() && optind < argc)
        options.error = "unknown argument: " + printable(argv[optind]) + " (try --help)";
    if (!options.error.empty() || options.help)
        return options;

    if (!windowGiven && saverWindow && *saverWindow) {
        if (!(options.window = parseWindowId(saverWindow)))
            options.error = "XSCREENSAVER_WINDOW is not a window id: " + printable(saverWindow);
        windowGiven = true;
    }
    options.target = windowGiven ? Target::window : root ? Target::root : Target::fullScreen;
    return options;
}
