#include "app/Unit6.h"
#include "game/gametray.h"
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
    xcb_window_t trayIcon()
    {
        for (xcb_window_t window : x.viewableWindows(QCoreApplication::applicationPid())) {
            if (x.geometry(window).width() <= 64 && x.geometry(window).height() <= 64)
                return window;
        }
        return 0;
    }

    // A right-button press on the icon opens the menu. The tray docks an icon
    // a moment after it appears, so a press that came too early is repeated.
    bool openMenu()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QPoint icon = x.geometry(trayIcon()).center();
            xinput::run({"mousemove", QString::number(icon.x()), QString::number(icon.y()), "sleep",
                "0.2", "mousedown", "3", "sleep", "0.05", "mouseup", "3"});
            if (waitUntil([&] { return menu.isVisible(); }, 3000))
                return true;
        }
        return false;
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

    xinput::run({"mousemove", QString::number(icon.x()), QString::number(icon.y()), "click",
        "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(waitUntil([&] { return restoreRequests == 1; }));

    tray.showGame();
    tray.hideIcon();
    EXPECT_TRUE(game.isVisible());
    EXPECT_TRUE(mainForm.isVisible());
    EXPECT_TRUE(waitUntil([&] { return trayIcon() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return x.clientList().contains(mainForm.winId()); }));
}

} // namespace
