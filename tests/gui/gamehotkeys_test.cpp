#include "game/gamehotkeys.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The atom of a name as another client on the X server finds it; 0 when no
// client has made one.
int existingAtom(const char *name)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    auto *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr);
    const int atom = reply ? static_cast<int>(reply->atom) : 0;
    std::free(reply);
    xcb_disconnect(connection);
    return atom;
}

TEST(GameHotKeys, F10IsTheBossKeyAndF11TheStripKeyUnderTheirNames)
{
    korvane::game::GameHotKeys hotKeys(nullptr);
    std::vector<std::string> presses;
    QObject::connect(&hotKeys, &korvane::game::GameHotKeys::bossKeyPressed,
        [&] { presses.push_back("boss key"); });
    QObject::connect(&hotKeys, &korvane::game::GameHotKeys::stripKeyPressed,
        [&] { presses.push_back("strip key"); });

    const korvane::game::GameHotKeys::Identifiers identifiers = hotKeys.registerKeys();
    EXPECT_NE(identifiers.bossKey, 0);
    EXPECT_EQ(identifiers.bossKey, existingAtom("MyHotKey"));
    EXPECT_EQ(identifiers.stripKey, existingAtom("MyHotKey2"));

    xinput::key(QStringLiteral("F10"));
    ASSERT_TRUE(waitUntil([&] { return presses.size() == 1; }));
    xinput::key(QStringLiteral("F11"));
    ASSERT_TRUE(waitUntil([&] { return presses.size() == 2; }));
    // Any other key is none of the game's: F9 comes to nothing before the F10.
    xinput::key(QStringLiteral("F9"));
    xinput::key(QStringLiteral("F10"));
    ASSERT_TRUE(waitUntil([&] { return presses.size() >= 3; }));
    EXPECT_EQ(presses, (std::vector<std::string> {"boss key", "strip key", "boss key"}));
}

} // namespace
