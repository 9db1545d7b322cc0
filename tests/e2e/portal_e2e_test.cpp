#include "platform/core/hotkeypresses.h"
#include "support/globalshortcutsportal.h"
#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

// Runs on IceWM (with its tray) and a private session bus, where the test
// stands in for the desktop portal's global shortcuts, as KDE Plasma and recent
// GNOME offer them in a Wayland session.
namespace {

class PortalShortcuts : public testing::Test
{
protected:
    void start()
    {
        ASSERT_TRUE(portal.start()) << "no session bus, or the portal's name is taken";
        ASSERT_NO_FATAL_FAILURE(game.startPlainGame());
    }

    GlobalShortcutsPortal portal;
    PlayerSession game;
};

TEST_F(PortalShortcuts, F10AndF11ThroughThePortalActAsTheHotKeysAndTheSessionIsReleased)
{
    start();
    ASSERT_TRUE(waitUntil([&] { return portal.bound().size() == 2; })) << game.describe();
    const QString bossKey = portal.shortcutFor("F10");
    const QString strip = portal.shortcutFor("F11");
    ASSERT_FALSE(bossKey.isEmpty());
    ASSERT_FALSE(strip.isEmpty());
    for (const auto &shortcut : portal.bound())
        EXPECT_FALSE(shortcut.properties.value("description").toString().isEmpty());

    ASSERT_NO_FATAL_FAILURE(game.enterPlainGame());
    portal.activate(bossKey);
    ASSERT_TRUE(waitUntil([&] { return game.inTray(); })) << game.describe();
    portal.activate(bossKey);
    ASSERT_TRUE(waitUntil([&] { return game.backFromTray(); })) << game.describe();

    const int workAreaHeight = game.x.workArea().height();
    ASSERT_TRUE(waitUntil([&] { return game.gameHeight() == workAreaHeight - 30; }));
    portal.activate(strip);
    ASSERT_TRUE(waitUntil([&] { return game.gameHeight() == workAreaHeight; }));

    // One press that comes through the portal and the X11 grab acts once: had
    // it acted twice, the game would be back, and the next F10 would hide it.
    // The portal's lone F10 above must lie further back than one press's two
    // reports can, or the grab's report would be taken for its twin.
    const QDeadlineTimer pairingWindowPassed(korvane::platform::HotKeyPresses::PairingWindowMs * 2);
    waitUntil([&] { return pairingWindowPassed.hasExpired(); });
    xinput::key("F10");
    portal.activate(bossKey);
    ASSERT_TRUE(waitUntil([&] { return game.inTray(); })) << game.describe();
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return game.backFromTray(); })) << game.describe();

    game.x.requestClose(game.form6());
    ASSERT_TRUE(game.program->waitForExit());
    EXPECT_EQ(game.program->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return portal.sessionClosed(); }));
}

TEST_F(PortalShortcuts, WhenTheBindingIsRefusedTheX11GrabsServeAlone)
{
    portal.refuseBinding = true;
    start();
    ASSERT_TRUE(waitUntil([&] { return portal.sessionClosed(); }))
        << "a refused session is given back";
    ASSERT_NO_FATAL_FAILURE(game.enterPlainGame());
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return game.inTray(); })) << game.describe();
    xinput::key("F10");
    EXPECT_TRUE(waitUntil([&] { return game.backFromTray(); })) << game.describe();
}

} // namespace
