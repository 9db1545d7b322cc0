#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QProcess>

#include <gtest/gtest.h>

// Runs on IceWM with a task bar but no tray (x-session.sh --no-tray), as GNOME
// is without an extension.
namespace {

class NoTray : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(game.startPlainGame());
        ASSERT_NO_FATAL_FAILURE(game.enterPlainGame());
        form6 = game.form6();
        ASSERT_NE(form6, 0u);
    }

    void TearDown() override
    {
        if (tray.state() != QProcess::NotRunning) {
            tray.terminate();
            tray.waitForFinished();
        }
    }

    bool hiddenInTaskBar()
    {
        return !game.gameWindow() && game.iconic(form6)
            && game.x.taskBarEntriesOf(game.program->pid()).contains(form6);
    }

    bool gameBack()
    {
        return game.gameWindow() && game.x.isViewable(form6)
            && !game.x.netWmState(form6).contains("_NET_WM_STATE_HIDDEN");
    }

    PlayerSession game;
    xcb_window_t form6 = 0;
    QProcess tray;
};

TEST_F(NoTray, TheBossKeyLeavesTheMainFormIconicAndTheTaskBarBringsTheGameBack)
{
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return hiddenInTaskBar(); })) << game.describe();
    EXPECT_EQ(game.trayIcon(), 0u);

    // A click on the task-bar button, a dock or Alt+Tab: the window manager
    // activates the main form.
    game.x.requestActivate(form6);
    ASSERT_TRUE(waitUntil([&] { return gameBack(); })) << game.describe();
    EXPECT_EQ(game.x.geometry(game.gameWindow()), game.x.workArea());

    // F10 still works both ways, and the task bar again after it.
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return hiddenInTaskBar(); })) << game.describe();
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return gameBack(); })) << game.describe();
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return hiddenInTaskBar(); })) << game.describe();
    game.x.requestActivate(form6);
    EXPECT_TRUE(waitUntil([&] { return gameBack(); })) << game.describe();
}

TEST_F(NoTray, ATrayStartedLaterTakesTheIcon)
{
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return hiddenInTaskBar(); })) << game.describe();

    // A stand-alone XEmbed tray appears while the game is hidden.
    tray.start("trayer",
        {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height",
            "32", "--SetDockType", "true"});
    ASSERT_TRUE(tray.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return game.trayIcon() != 0; })) << game.describe();
    const QPoint icon = game.x.geometry(game.trayIcon()).center();
    xinput::doubleClick(icon);
    ASSERT_TRUE(waitUntil([&] { return gameBack() && !game.trayIcon(); })) << game.describe();

    // With a tray, the boss key hides the task-bar button as well.
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] {
        return !game.gameWindow() && game.trayIcon() && !game.x.clientList().contains(form6);
    })) << game.describe();
}

} // namespace
