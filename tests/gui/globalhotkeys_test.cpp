#include "platform/globalhotkeys.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Another client on the same X server: it rearranges the keyboard map as a
// layout switcher or xmodmap does, and tries the grabs another program would.
class OtherClient
{
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root)
    { }
    ~OtherClient() { xcb_disconnect(m_connection); }

    xcb_keycode_t keycodeOf(xcb_keysym_t keysym)
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t first = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return first;
    }

    // A key code that carries no symbol at all, free to take F10.
    xcb_keycode_t unusedKeycode()
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *reply = xcb_get_keyboard_mapping_reply(m_connection,
            xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr);
        xcb_keycode_t found = 0;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int code = count - 1; code >= 0 && !found; --code) {
            bool empty = true;
            for (int i = 0; i < reply->keysyms_per_keycode; ++i)
                empty = empty && syms[code * reply->keysyms_per_keycode + i] == 0;
            if (empty)
                found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
        }
        std::free(reply);
        return found;
    }

    // Laid out as xmodmap does: the symbol in the first level of the first two
    // groups, so that every tool that looks a key up finds it.
    void setKeysym(xcb_keycode_t code, xcb_keysym_t keysym)
    {
        auto *reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, code, 1), nullptr);
        std::vector<xcb_keysym_t> row(reply->keysyms_per_keycode, 0);
        std::free(reply);
        row[0] = keysym;
        if (row.size() > 2)
            row[2] = keysym;
        xcb_change_keyboard_mapping(m_connection, 1, code, row.size(), row.data());
        xcb_flush(m_connection);
    }

    // Whether every Num Lock / Caps Lock variant of the key can be grabbed
    // here, which fails while another client still holds one of them.
    bool canGrabAllLockVariants(xcb_keycode_t code)
    {
        const uint16_t variants[]
            = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};
        bool all = true;
        for (uint16_t modifiers : variants) {
            xcb_generic_error_t *error = xcb_request_check(m_connection,
                xcb_grab_key_checked(m_connection, 1, m_root, modifiers, code, XCB_GRAB_MODE_ASYNC,
                    XCB_GRAB_MODE_ASYNC));
            all = all && !error;
            std::free(error);
            xcb_ungrab_key(m_connection, code, m_root, modifiers);
        }
        xcb_flush(m_connection);
        return all;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

struct Presses
{
    std::vector<Qt::Key> keys;
    void connectTo(korvane::platform::GlobalHotKeys &hotKeys)
    {
        QObject::connect(&hotKeys, &korvane::platform::GlobalHotKeys::pressed,
            [this](Qt::Key key) { keys.push_back(key); });
    }
};

TEST(GlobalHotKeys, FollowTheKeysWhenTheKeyboardMapChanges)
{
    OtherClient other;
    const xcb_keycode_t originalCode = other.keycodeOf(XK_F10);
    const xcb_keycode_t movedCode = other.unusedKeycode();
    ASSERT_NE(originalCode, 0);
    ASSERT_NE(movedCode, 0);

    auto hotKeys = korvane::platform::createGlobalHotKeys();
    Presses presses;
    presses.connectTo(*hotKeys);
    hotKeys->registerKey(QStringLiteral("MyHotKey"), Qt::Key_F10);
    hotKeys->registerKey(QStringLiteral("MyHotKey2"), Qt::Key_F11);

    xinput::key(QStringLiteral("F10"));
    ASSERT_TRUE(waitUntil([&] { return presses.keys.size() == 1; }));

    // F10 moves to another key code, as a new layout can do.
    other.setKeysym(movedCode, XK_F10);
    other.setKeysym(originalCode, 0);
    ASSERT_EQ(other.keycodeOf(XK_F10), movedCode);

    // Once the program has taken in the new map, the code F10 left is free.
    const bool oldCodeFreed
        = waitUntil([&] { return other.canGrabAllLockVariants(originalCode); }, 5000);
    xinput::key(QStringLiteral("F10"));
    const bool followed = waitUntil([&] { return presses.keys.size() == 2; }, 5000);

    other.setKeysym(originalCode, XK_F10);
    other.setKeysym(movedCode, 0);

    EXPECT_TRUE(followed);
    EXPECT_TRUE(oldCodeFreed);
    EXPECT_EQ(presses.keys, (std::vector<Qt::Key> {Qt::Key_F10, Qt::Key_F10}));
}

TEST(GlobalHotKeys, GiveEveryGrabBackWhenDestroyed)
{
    OtherClient other;
    const xcb_keycode_t f10 = other.keycodeOf(XK_F10);
    const xcb_keycode_t f11 = other.keycodeOf(XK_F11);

    auto hotKeys = korvane::platform::createGlobalHotKeys();
    hotKeys->registerKey(QStringLiteral("MyHotKey"), Qt::Key_F10);
    hotKeys->registerKey(QStringLiteral("MyHotKey2"), Qt::Key_F11);
    ASSERT_FALSE(other.canGrabAllLockVariants(f10)) << "F10 was never grabbed";

    hotKeys.reset();
    EXPECT_TRUE(waitUntil([&] { return other.canGrabAllLockVariants(f10); }, 3000));
    EXPECT_TRUE(other.canGrabAllLockVariants(f11));
}

} // namespace
