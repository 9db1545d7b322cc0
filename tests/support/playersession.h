#pragma once

#include "game/core/striplayout.h"
#include "support/program.h"
#include "support/programwindows.h"
#include "support/testsite.h"
#include "support/xprobe.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// A launcher page that is one green link over the whole page pane, into
// /play/; it fetches /loaded once loaded.
QString plainLauncherPage();

// A blue game page that reports its inner size to /gamesize when it loads and
// when it is resized and its presses to /pressed, and asks for its own full
// screen on a click; extraScript runs beside that.
QString reportingGamePage(const QString &extraScript = QString());

// How PlayerSession starts the program.
struct StartOptions
{
    // Unset: conf.ini has no EnterGame key.
    std::optional<QString> enterGame = QStringLiteral("/play/");
    // Unset: conf.ini has no GameSites key.
    std::optional<QString> gameSites;
    // False when the page may have entered the game by itself already.
    bool launcherStays = true;
    // Changes the environment the program gets, as a player's session would.
    std::function<void(QProcessEnvironment &)> adjustEnvironment;
};

// The real program run against a test site, seen and driven as a player
// would: by its windows on the X server, real clicks and real keys. A test
// holds one or derives from it along with testing::Test.
class PlayerSession
{
public:
    // ratio: the run's device pixels per logical pixel.
    explicit PlayerSession(qreal ratio = 1.0);

    // Writes conf.ini with the home page at homePath and starts the program;
    // returns once its page has fetched readyPath and, when the launcher
    // stays, the launcher and the main form are there.
    void start(const QString &homePath, const QString &readyPath, const StartOptions &options = {});
    // Starts the plain game: a launcher page that is one green link over the
    // whole page pane, into reportingGamePage().
    void startPlainGame(const std::function<void(QProcessEnvironment &)> &adjustEnvironment = {});
    // Clicks the plain game's link until the game window shows and the
    // launcher is gone.
    void enterPlainGame();
    // Starts another program from the same installation (the same home).
    std::unique_ptr<ProgramRun> startAnother();

    ProgramWindows windowsOf(const ProgramRun &run) { return {x, run.pid(), scale}; }
    ProgramWindows windows() { return windowsOf(*program); }
    xcb_window_t form1() { return windows().launcher(); }
    xcb_window_t form6() { return windows().mainForm(); }
    xcb_window_t gameWindow() { return windows().game(); }
    xcb_window_t trayIcon() { return windows().trayIcon(); }
    xcb_window_t titledWindow(const QString &title) { return windows().titled(title); }

    bool gameShownOverWorkArea();
    // The boss key's hiding place: the game and the main form gone, the icon in the tray.
    bool inTray();
    bool backFromTray();
    // True when the window is minimised: in the task bar, not on screen.
    bool iconic(xcb_window_t window);
    // The reporting game page's inner height as it last reported it, in
    // logical pixels.
    int gameHeight();

    // A point of the launcher's page, with the launcher at (0, 0).
    void clickInPage(QPoint point);
    // Clicks in the launcher's page until the condition holds: a click that
    // comes before the engine takes input is lost, and the player clicks again.
    bool clickInPageUntil(QPoint point, const std::function<bool()> &done);
    // Presses at a screen point in the reporting game page until the page has
    // seen one more press.
    bool pressInGame(QPoint point);
    // The middle of a strip picture whose left comes from the layout.
    QPoint stripButton(
        int(korvane::game::StripLayout::*left), int width, int top = 3, int height = 24);
    // A right-button press on the icon opens the menu; repeated while the
    // tray has not docked the icon yet.
    bool openTrayMenu();
    // Activates the main form as a task bar does; true once the window manager
    // has made it the active window, which then takes the keys.
    bool activateMainForm();
    std::string describe();

    qreal scale;
    TestSite site;
    Installation installation;
    XProbe x;
    std::unique_ptr<ProgramRun> program;
};
