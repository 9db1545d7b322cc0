#include "platform/core/hotkeypresses.h"
#include "support/globalshortcutsportal.h"
#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

// Runs on IceWM (with its tray) and a private session bus, where the test
// stands in for the desktop portal's global shortcuts, as KDE Plasma and recent
// GNOME offer them in a Wayland session. The program is told it runs in one.
namespace {

void inAnX11Session(QProcessEnvironment &environment)
{
    environment.insert("XDG_SESSION_TYPE", "x11");
    environment.remove("WAYLAND_DISPLAY");
}

void inAWaylandSession(QProcessEnvironment &environment)
{
    environment.insert("XDG_SESSION_TYPE", "wayland");
}

class PortalShortcuts : public testing::Test
{
protected:
    void start(const std::function<void(QProcessEnvironment &)> &session = inAWaylandSession)
    {
        ASSERT_TRUE(portal.start()) << "no session bus, or the portal's name is taken";
        ASSERT_NO_FATAL_FAILURE(game.startPlainGame(session));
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

struct Session
{
    const char *name;
    std::function<void(QProcessEnvironment &)> adjust;
    bool portalAsked;
};

void PrintTo(const Session &row, std::ostream *os)
{
    *os << row.name;
}

class PortalPerSession : public PortalShortcuts, public testing::WithParamInterface<Session>
{
};

// In an X11 session the key grabs alone serve: the portal, whose back end may
// ask the player to confirm the bindings, is never asked. The boss key works
// either way, and by the time it has, the program has bound all it ever binds.
TEST_P(PortalPerSession, IsAskedOnlyInAWaylandSession)
{
    start(GetParam().adjust);
    ASSERT_NO_FATAL_FAILURE(game.enterPlainGame());
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return game.inTray(); })) << game.describe();
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return game.backFromTray(); })) << game.describe();
    if (GetParam().portalAsked) {
        EXPECT_TRUE(waitUntil([&] { return portal.bound().size() == 2; })) << game.describe();
    } else {
        EXPECT_FALSE(portal.sessionCreated());
        EXPECT_TRUE(portal.bound().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PortalPerSession,
    testing::Values(Session {"X11", inAnX11Session, false},
        Session {"SessionTypeWayland", inAWaylandSession, true},
        Session {"WaylandDisplaySet",
            [](QProcessEnvironment &environment) {
                inAnX11Session(environment);
                environment.insert("WAYLAND_DISPLAY", "wayland-0");
            },
            true}),
    [](const testing::TestParamInfo<Session> &row) { return std::string(row.param.name); });

} // namespace
