#pragma once

#include "support/program.h"
#include "support/testsite.h"
#include "support/xprobe.h"

#include <functional>
#include <memory>

// One run of the program against a local site whose launcher page is a single
// green link over the whole page pane, leading into a blue game page. The windows are
// found on the X server as a player's desktop sees them.
class GameSession
{
public:
    // ratio: device pixels per logical pixel, as the program runs.
    explicit GameSession(qreal ratio = 1.0);

    // Starts the program and waits for the launcher's page to show.
    void start(const std::function<void(QProcessEnvironment &)> &adjustEnvironment = {});
    // Clicks the launcher page's link and waits for the game window.
    void enterGame();

    // Presses the mouse in the game page at a screen point until the page has
    // seen it; the page asks for its own full screen on a click.
    void pressInGame(QPoint point);

    // The main form: the program's window carrying the caption at 320 x 240.
    xcb_window_t form6();
    // The launcher's front window, mapped.
    xcb_window_t form1();
    // The game window, mapped, or 0.
    xcb_window_t gameWindow();
    // A small mapped window of the program's: its icon docked in a tray.
    xcb_window_t trayIcon();
    // The game page's inner height as it last reported it, in logical pixels.
    int gameHeight();
    // True when the main form is minimised: in the task bar, not on screen.
    bool iconic(xcb_window_t window);
    std::string describe();

    qreal scale;
    TestSite site;
    Installation installation;
    XProbe x;
    std::unique_ptr<ProgramRun> program;
};
