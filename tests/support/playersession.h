#pragma once

#include "game/core/striplayout.h"
#include "support/program.h"
#include "support/testsite.h"
#include "support/xprobe.h"

#include <QPoint>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The real program run against a test site, seen and driven as a player
// would: by its windows on the X server, real clicks and real keys.
class PlayerSession : public testing::Test
{
protected:
    static const QPoint PageOrigin; // the launcher's page, with the launcher at (0, 0)
    static const QString LauncherCaption;

    // Writes conf.ini with the home page at homePath and starts the program;
    // returns once its page has fetched readyPath and, unless the page may
    // have entered the game by itself already, the launcher shows.
    void start(const QString &homePath, const QString &readyPath,
        const QString &enterGame = QStringLiteral("/play/"), bool launcherStays = true);
    // How many requests the site had for the path, whatever their query.
    int requestsTo(const QString &path);
    // Starts another program from the same installation (the same home).
    std::unique_ptr<ProgramRun> startAnother();

    xcb_window_t form1() { return launcherWindow(*program); }
    xcb_window_t form6() { return mainWindow(*program); }
    xcb_window_t gameWindow() { return gameWindowOf(*program); }
    xcb_window_t launcherWindow(const ProgramRun &run);
    xcb_window_t mainWindow(const ProgramRun &run);
    xcb_window_t gameWindowOf(const ProgramRun &run);
    // A mapped window of the program with that title, a message box say.
    xcb_window_t titledWindow(const QString &title);
    // The docked tray icon: a small window of the program's.
    xcb_window_t trayIcon();

    bool gameShownOverWorkArea();
    void clickInPage(QPoint point);
    // Clicks in the launcher's page until the condition holds: a click that
    // comes before the engine takes input is lost, and the player clicks again.
    bool clickInPageUntil(QPoint point, const std::function<bool()> &done);
    // The middle of a strip picture whose left comes from the layout.
    QPoint stripButton(
        int(korvane::game::StripLayout::*left), int width, int top = 3, int height = 24);
    // A right-button press on the icon opens the menu; repeated while the
    // tray has not docked the icon yet.
    bool openTrayMenu();
    std::string describe();

    TestSite site;
    Installation installation;
    XProbe x;
    std::unique_ptr<ProgramRun> program;
};
