#include "browser/core/keyrouting.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

TEST(KeyTables, HoldTheForwardedKeysInOrder)
{
    EXPECT_EQ(PlainForwardKeys, (KeyTable {0x09, 0x0D, 0x08}));
    EXPECT_EQ(ExtendedForwardKeys, (KeyTable {0x2E, 0x25, 0x27, 0x26, 0x28}));
    EXPECT_EQ(ExtendedKeyFlag, 0x01000000u);
}

TEST(KeyTables, ContainsComparesTheWholeCode)
{
    struct Case
    {
        std::uint32_t code;
        KeyTable table;
        bool contained;
    };
    const Case cases[] = {
        {0x09, PlainForwardKeys, true},
        {0x08, PlainForwardKeys, true},
        {0x28, ExtendedForwardKeys, true},
        {0x2E, ExtendedForwardKeys, true},
        {0x0A, PlainForwardKeys, false},
        {0x09, ExtendedForwardKeys, false},
        {0x25, PlainForwardKeys, false},
        {0x0109, PlainForwardKeys, false}, // no masking to the low byte
        {0x01000025, ExtendedForwardKeys, false},
        {0x09, {}, false},
        {0, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(KeyTableContains(c.code, c.table), c.contained);
    }
}

// The keystrokes a player can give the game window, as the application's
// filter receives them from Qt.
struct Case
{
    const char *name;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    bool inGamePane;
    bool paneBusy;
    bool offered;
};

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr bool InPane = true;
constexpr bool Outside = false;
constexpr bool Busy = true;
constexpr bool Idle = false;

const Case Cases[] = {
    {"tab", Qt::Key_Tab, None, InPane, Idle, true},
    {"shift+tab", Qt::Key_Backtab, Qt::ShiftModifier, InPane, Idle, true},
    {"alt+tab", Qt::Key_Tab, Qt::AltModifier, InPane, Idle, true},
    {"return", Qt::Key_Return, None, InPane, Idle, true},
    {"keypad enter", Qt::Key_Enter, Keypad, InPane, Idle, true},
    {"backspace", Qt::Key_Backspace, None, InPane, Idle, true},

    {"separate delete", Qt::Key_Delete, None, InPane, Idle, true},
    {"separate left", Qt::Key_Left, None, InPane, Idle, true},
    {"separate right", Qt::Key_Right, None, InPane, Idle, true},
    {"separate up", Qt::Key_Up, None, InPane, Idle, true},
    {"separate down", Qt::Key_Down, None, InPane, Idle, true},
    {"keypad delete", Qt::Key_Delete, Keypad, InPane, Idle, false},
    {"keypad left", Qt::Key_Left, Keypad, InPane, Idle, false},
    {"keypad up", Qt::Key_Up, Keypad, InPane, Idle, false},
    {"keypad left with ctrl", Qt::Key_Left, Keypad | Ctrl, InPane, Idle, true},
    {"separate home: flagged, but in no table", Qt::Key_Home, None, InPane, Idle, false},

    // Characters whose Qt codes equal the arrows' and Delete's key codes.
    {"full stop", Qt::Key_Period, None, InPane, Idle, false},
    {"percent sign", Qt::Key_Percent, Qt::ShiftModifier, InPane, Idle, false},
    {"apostrophe", Qt::Key_Apostrophe, None, InPane, Idle, false},
    {"ampersand", Qt::Key_Ampersand, Qt::ShiftModifier, InPane, Idle, false},
    {"left parenthesis", Qt::Key_ParenLeft, Qt::ShiftModifier, InPane, Idle, false},

    {"s", Qt::Key_S, None, InPane, Idle, false},
    {"ctrl+s", Qt::Key_S, Ctrl, InPane, Idle, true},
    {"ctrl+z", Qt::Key_Z, Ctrl, InPane, Idle, true},
    {"f5", Qt::Key_F5, None, InPane, Idle, false},
    {"ctrl+f5", Qt::Key_F5, Ctrl, InPane, Idle, true},
    {"escape", Qt::Key_Escape, None, InPane, Idle, false},

    {"busy: tab", Qt::Key_Tab, None, InPane, Busy, false},
    {"busy: ctrl+s", Qt::Key_S, Ctrl, InPane, Busy, false},
    {"busy: separate left", Qt::Key_Left, None, InPane, Busy, false},

    {"outside: tab", Qt::Key_Tab, None, Outside, Idle, false},
    {"outside: ctrl+s", Qt::Key_S, Ctrl, Outside, Idle, false},
    {"outside: separate left", Qt::Key_Left, None, Outside, Idle, false},
};

TEST(KeyFilterDecision, OffersTheKeysOfTheTablesAndCtrlInsideTheIdlePane)
{
    for (const Case &c : Cases) {
        for (const bool handledBefore : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << ", Handled before " << handledBefore);
            bool handled = handledBefore;
            EXPECT_EQ(ApplicationEvents1Message(
                          {c.qtKey, c.modifiers}, c.inGamePane, c.paneBusy, handled),
                c.offered);
            // Outside the pane Handled is left alone; inside it every keystroke
            // has been through Qt's delivery, offered or not.
            EXPECT_EQ(handled, c.inGamePane ? true : handledBefore);
        }
    }
}

} // namespace
