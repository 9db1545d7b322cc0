#include "game/gametray.h"
#include "mainform/Unit6.h"
#include "support/waiting.h"
#include "support/xprobe.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

// On IceWM with a task bar but no tray (x-session.sh --no-tray), as GNOME is
// without an extension.
namespace {

TEST(GameTrayWithoutATray, TheMainFormWaitsMinimisedInTheTaskBarAndItsRestoreAsksForTheGame)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    TForm6 mainForm;
    QWidget game;
    QMenu menu;
    mainForm.adoptWindow(&game);
    korvane::game::GameTray tray(&game, &menu, &mainForm);
    int restoreRequests = 0;
    bool gameShownAtRequest = false;
    QObject::connect(&tray, &korvane::game::GameTray::restoreRequested, [&] {
        ++restoreRequests;
        gameShownAtRequest = game.isVisible();
    });
    game.resize(300, 200);
    game.show();
    ASSERT_TRUE(waitUntil([&] { return game.windowHandle()->isExposed(); }));

    XProbe x;
    const xcb_window_t mainWindow = mainForm.winId();
    tray.hideGame();
    tray.showIcon();
    EXPECT_FALSE(game.isVisible());
    ASSERT_TRUE(waitUntil([&] {
        return x.clientList().contains(mainWindow)
            && x.netWmState(mainWindow).contains("_NET_WM_STATE_HIDDEN");
    })) << "the main form's task-bar button is the way back";

    // A click on the task-bar button: the window manager activates the main form.
    x.requestActivate(mainWindow);
    ASSERT_TRUE(waitUntil([&] { return restoreRequests == 1; }));
    EXPECT_FALSE(gameShownAtRequest)
        << "the game comes back through the request, not as one of the minimised windows";

    // Back in play, an ordinary minimise and restore of the main form asks for
    // nothing.
    tray.showGame();
    ASSERT_TRUE(game.isVisible());
    mainForm.minimize();
    ASSERT_TRUE(waitUntil([&] { return !game.isVisible(); }));
    mainForm.restore();
    ASSERT_TRUE(waitUntil([&] { return game.isVisible(); }));
    EXPECT_EQ(restoreRequests, 1);
}

} // namespace
