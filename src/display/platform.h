#pragma once

// The program's hold on the display it shows on, in the manner of a game
// engine's video platform: main opens it before the library starts, tells
// it of each video mode, pumps it once a frame and closes it last, and
// knows nothing of X's order of things. On X it holds:
//  - the program's own connection (x11connection.h), opened before the
//    library's, so that the server's resets, its shared memory and its
//    events are the program's to see;
//  - the screensaver's window, looked at before the library is pointed at
//    it (x11window.h, windowcheck.h), and ended with at once when it goes;
//  - the X error trap, and the full screen's input (x11.h).
// Without X (another driver chosen, or no server) it holds nothing, and
// every call but open does nothing.

#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>

class FocusedScreen;
class WatchedWindow;
class XConnection;
struct RunSettings;

class DisplayPlatform {
public:
    // Waits up to the milliseconds given for a quit request; true when one
    // has come (before the call or during it).
    using QuitArrives = std::function<bool(long ms)>;

    // Before SDL_Init. The platform, or the status the run ends with where
    // the screensaver's window is refused: 1 with one line saying why, 0
    // without a word where the run was asked to end meanwhile (a window gone
    // before it could be looked at is how a daemon ends a hack that has only
    // just started).
    struct Opened {
        std::unique_ptr<DisplayPlatform> platform;
        int refusedWith = 0;
    };
    static Opened open(const RunSettings& settings, const QuitArrives& quitArrives);
    // Closes the connection last: the window gets its colormap back.
    ~DisplayPlatform();
    DisplayPlatform(const DisplayPlatform&) = delete;
    DisplayPlatform& operator=(const DisplayPlatform&) = delete;

    // The connection and the screensaver's window, for the presenter: null
    // without X, and outside the screensaver mode.
    XConnection* connection() const { return x.get(); }
    WatchedWindow* watchedWindow() const { return watched.get(); }

    // Before the full-screen mode is set on X (SDL_Init done, the driver
    // noted in `settings`): while another client holds the keyboard or
    // pointer grab, waits for it to be released, since SDL would wait inside
    // SDL_SetVideoMode, where no quit request can reach it. False when a
    // quit request came while waiting.
    bool waitForFreeInput(const RunSettings& settings, const QuitArrives& quitArrives);

    // Around each video mode: the library grabs the keyboard and pointer
    // for a full screen, which the platform lets go of (see FocusedScreen).
    // `fullScreen`: the mode set is one (Presenter::fullScreen).
    void beforeModeSet();
    void afterModeSet(bool fullScreen);

    // Once a frame, before the library's events are read: reads what the
    // server told the program's connection; ends the process at once,
    // status 0, where the screensaver's window is gone (without the
    // library's shutdown: the id may already be a stranger's window); and
    // queues the keys that only the program's connection heard as the
    // library's own key events.
    void pump();
    // After the library's events: keeps the full screen's input let go.
    void afterEvents();
    // True when the screen's size or monitors changed since the last call.
    bool takeScreenChange();
    // True once an X error other than the window going away was reported.
    bool errorSeen() const;

private:
    DisplayPlatform(const RunSettings& settings, std::unique_ptr<XConnection> x);

    bool compatLayer;
    std::unique_ptr<XConnection> x;
    std::unique_ptr<WatchedWindow> watched;
    std::unique_ptr<FocusedScreen> focus; // in full screen on X
};
