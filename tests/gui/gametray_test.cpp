#include "game/gametray.h"
#include "mainform/Unit6.h"
#include "support/programwindows.h"
#include "support/waiting.h"
#include "support/xinput.h"
#include "support/xprobe.h"

#include <QCoreApplication>
#include <QMenu>
#include <QWindow>

#include <gtest/gtest.h>

// On IceWM's task bar with its system tray.
namespace {

class GameTrayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        menu.addAction(QStringLiteral("清理缓存"));
        menu.addAction(QStringLiteral("退出"));
        mainForm.adoptWindow(&game);
        QObject::connect(
            &tray, &korvane::game::GameTray::restoreRequested, [this] { ++restoreRequests; });
        game.resize(300, 200);
        game.show();
        ASSERT_TRUE(waitUntil([&] { return game.windowHandle()->isExposed(); }));
    }

    // The docked icon: a small mapped window of this process.
    xcb_window_t trayIcon() { return windows.trayIcon(); }

    // A right-button press on the icon opens the menu. The tray docks an icon
    // a moment after it appears, so a press that came too early is repeated.
    bool openMenu()
    {
        return xinput::clickUntil(
            x.geometry(trayIcon()).center(), [&] { return menu.isVisible(); }, 3, 3000);
    }

    void closeMenu()
    {
        xinput::key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));
    }

    TForm6 mainForm;
    QWidget game;
    QMenu menu;
    korvane::game::GameTray tray {&game, &menu, &mainForm};
    XProbe x;
    ProgramWindows windows {x, QCoreApplication::applicationPid()};
    int restoreRequests = 0;
};

TEST_F(GameTrayTest, TheGameHidesBehindTheIconAndOnlyADoubleClickAsksForItBack)
{
    const xcb_window_t mainWindow = mainForm.winId();
    tray.hideGame();
    tray.showIcon();
    EXPECT_FALSE(game.isVisible());
    EXPECT_FALSE(mainForm.isVisible());
    EXPECT_TRUE(waitUntil([&] { return !x.clientList().contains(mainWindow); }))
        << "the task-bar button goes with the main form";
    ASSERT_TRUE(waitUntil([&] { return trayIcon() != 0; }));

    ASSERT_TRUE(openMenu());
    closeMenu();
    // A single click does nothing: the press that opens the menu again is
    // handled after it.
    const QPoint icon = x.geometry(trayIcon()).center();
    xinput::click(icon);
    ASSERT_TRUE(openMenu());
    EXPECT_EQ(restoreRequests, 0);
    closeMenu();

    xinput::doubleClick(icon);
    ASSERT_TRUE(waitUntil([&] { return restoreRequests == 1; }));

    tray.showGame();
    tray.hideIcon();
    EXPECT_TRUE(game.isVisible());
    EXPECT_TRUE(mainForm.isVisible());
    EXPECT_TRUE(waitUntil([&] { return trayIcon() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return x.clientList().contains(mainForm.winId()); }));
}

} // namespace
