#include "browser/core/keyrouting.h"
#include "browser/core/windowskeys.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

constexpr std::uint32_t Extended = ExtendedKeyFlag;
constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

TEST(WindowsKeys, MapQtKeysToVirtualKeysAndTheExtendedFlag)
{
    struct Case
    {
        const char *name;
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        std::uint32_t virtualKey;
        std::uint32_t lParam;
    };
    const Case cases[] = {
        {"tab", Qt::Key_Tab, None, 0x09, 0},
        {"shift+tab", Qt::Key_Backtab, Qt::ShiftModifier, 0x09, 0},
        {"return", Qt::Key_Return, None, 0x0D, 0},
        {"keypad enter", Qt::Key_Enter, Keypad, 0x0D, Extended},
        {"backspace", Qt::Key_Backspace, None, 0x08, 0},
        {"delete", Qt::Key_Delete, None, 0x2E, Extended},
        {"keypad delete", Qt::Key_Delete, Keypad, 0x2E, 0},
        {"left", Qt::Key_Left, None, 0x25, Extended},
        {"right", Qt::Key_Right, None, 0x27, Extended},
        {"up", Qt::Key_Up, None, 0x26, Extended},
        {"down", Qt::Key_Down, None, 0x28, Extended},
        {"ctrl+down", Qt::Key_Down, Qt::ControlModifier, 0x28, Extended},
        {"keypad left", Qt::Key_Left, Keypad, 0x25, 0},
        {"keypad right", Qt::Key_Right, Keypad, 0x27, 0},
        {"keypad up", Qt::Key_Up, Keypad, 0x26, 0},
        {"keypad down with ctrl", Qt::Key_Down, Keypad | Qt::ControlModifier, 0x28, 0},
        {"home", Qt::Key_Home, None, 0x24, Extended},
        {"keypad home", Qt::Key_Home, Keypad, 0x24, 0},
        {"page down", Qt::Key_PageDown, None, 0x22, Extended},
        {"insert", Qt::Key_Insert, None, 0x2D, Extended},
        {"keypad begin", Qt::Key_Clear, Keypad, 0x0C, 0},
        {"a", Qt::Key_A, None, 0x41, 0},
        {"ctrl+s", Qt::Key_S, Qt::ControlModifier, 0x53, 0},
        {"z", Qt::Key_Z, None, 0x5A, 0},
        {"0", Qt::Key_0, None, 0x30, 0},
        {"9", Qt::Key_9, None, 0x39, 0},
        {"keypad 0", Qt::Key_0, Keypad, 0x60, 0},
        {"keypad 9", Qt::Key_9, Keypad, 0x69, 0},
        {"f1", Qt::Key_F1, None, 0x70, 0},
        {"f5", Qt::Key_F5, None, 0x74, 0},
        {"f12", Qt::Key_F12, None, 0x7B, 0},
        {"escape", Qt::Key_Escape, None, 0x1B, 0},
        {"space", Qt::Key_Space, None, 0x20, 0},
        {"control", Qt::Key_Control, Qt::ControlModifier, 0x11, 0},
        {"keypad multiply", Qt::Key_Asterisk, Keypad, 0x6A, 0},
        {"keypad decimal", Qt::Key_Period, Keypad, 0x6E, 0},
        {"keypad divide", Qt::Key_Slash, Keypad, 0x6F, Extended},
        // Characters whose Qt codes equal the arrows' and Delete's virtual keys
        // must not pass for them.
        {"full stop", Qt::Key_Period, None, 0, 0},
        {"percent sign", Qt::Key_Percent, Qt::ShiftModifier, 0, 0},
        {"apostrophe", Qt::Key_Apostrophe, None, 0, 0},
        {"ampersand", Qt::Key_Ampersand, Qt::ShiftModifier, 0, 0},
        {"left parenthesis", Qt::Key_ParenLeft, Qt::ShiftModifier, 0, 0},
        {"slash", Qt::Key_Slash, None, 0, 0},
        {"unknown", Qt::Key_unknown, None, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const WindowsKeystroke stroke = windowsKeystroke(c.qtKey, c.modifiers);
        EXPECT_EQ(stroke.virtualKey, c.virtualKey);
        EXPECT_EQ(stroke.lParam, c.lParam);
    }
}

} // namespace
