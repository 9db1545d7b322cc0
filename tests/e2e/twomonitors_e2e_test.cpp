#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <gtest/gtest.h>

// Runs on two 1920 x 1080 monitors side by side with the primary one on the
// right (x-session.sh --two-monitors); IceWM's task bar sits on the primary and
// its _NET_WORKAREA spans both monitors.
namespace {

const QRect PrimaryMonitor(1920, 0, 1920, 1080);

TEST(TwoMonitors, TheGameWindowUsesThePrimaryMonitor)
{
    PlayerSession game;
    ASSERT_NO_FATAL_FAILURE(game.startPlainGame());
    const QRect workArea = game.x.workArea();
    ASSERT_GT(workArea.width(), PrimaryMonitor.width()) << "the work area spans both monitors";
    const QRect primaryWorkArea = workArea.intersected(PrimaryMonitor);

    ASSERT_NO_FATAL_FAILURE(game.enterPlainGame());
    ASSERT_TRUE(waitUntil([&] { return game.x.geometry(game.gameWindow()) == primaryWorkArea; }))
        << game.describe();

    // Normal size: centred on the primary monitor.
    const QRect filled = game.x.geometry(game.gameWindow());
    const auto layout = korvane::game::layoutStrip(filled.width(), filled.height(), 30, {});
    // The strip takes presses once its first frame is up: click until it answers.
    ASSERT_TRUE(xinput::clickUntil(
        filled.topLeft() + QPoint(layout.normalLeft + 14, 15),
        [&] { return game.x.geometry(game.gameWindow()) != filled; }, 1, 2000))
        << game.describe();
    const QRect centred(
        QPoint(1920 + primaryWorkArea.width() / 2 - 500, primaryWorkArea.height() / 2 - 350),
        QSize(1000, 700));
    ASSERT_TRUE(waitUntil([&] { return game.x.geometry(game.gameWindow()) == centred; }))
        << game.describe();

    // Moved by the player onto the other monitor, the page's own full screen
    // still covers the primary one.
    xinput::run({"windowmove", QString::number(game.gameWindow()), "200", "100"});
    ASSERT_TRUE(waitUntil([&] { return game.x.geometry(game.gameWindow()).left() < 1920; }))
        << game.describe();
    ASSERT_TRUE(game.pressInGame(game.x.geometry(game.gameWindow()).center())) << game.describe();
    EXPECT_TRUE(waitUntil([&] { return game.x.geometry(game.gameWindow()) == PrimaryMonitor; }))
        << game.describe();
}

} // namespace
