#include "windowskeys.h"

#include "keyrouting.h"

#include <cstddef>

namespace korvane {
namespace {

struct KeyCode
{
    int qtKey;
    std::uint32_t virtualKey;
};

// Keys of the separate editing and arrow blocks; the keypad sends the same
// keys when Num Lock is off.
const KeyCode BlockKeys[] = {
    {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},
    {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},
};

const KeyCode MainKeys[] = {
    {Qt::Key_Backspace, 0x08},
    {Qt::Key_Tab, 0x09},
    {Qt::Key_Backtab, 0x09},
    {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},
    {Qt::Key_Shift, 0x10},
    {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},
    {Qt::Key_Pause, 0x13},
    {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},
    {Qt::Key_ScrollLock, 0x91},
};

const KeyCode ExtendedKeys[] = {
    {Qt::Key_Print, 0x2C},
    {Qt::Key_Meta, 0x5B},
    {Qt::Key_Menu, 0x5D},
    {Qt::Key_NumLock, 0x90},
};

// Off the keypad these characters come from keys whose code depends on the
// keyboard layout.
const KeyCode KeypadOperators[] = {
    {Qt::Key_Asterisk, 0x6A},
    {Qt::Key_Plus, 0x6B},
    {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},
    {Qt::Key_Comma, 0x6E},
};

template<std::size_t N> const KeyCode *find(const KeyCode (&codes)[N], int qtKey)
{
    for (const KeyCode &code : codes) {
        if (code.qtKey == qtKey)
            return &code;
    }
    return nullptr;
}

WindowsKeystroke plain(std::uint32_t virtualKey)
{
    return {virtualKey, 0};
}

WindowsKeystroke extended(std::uint32_t virtualKey)
{
    return {virtualKey, ExtendedKeyFlag};
}

} // namespace

WindowsKeystroke windowsKeystroke(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Qt numbers letters and digits by their ASCII capitals, as Windows does.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return plain(qtKey);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return plain(keypad ? 0x60 + (qtKey - Qt::Key_0) : qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return plain(0x70 + (qtKey - Qt::Key_F1));
    if (const KeyCode *code = find(BlockKeys, qtKey))
        return keypad ? plain(code->virtualKey) : extended(code->virtualKey);
    if (qtKey == Qt::Key_Enter)
        return keypad ? extended(0x0D) : plain(0x0D);
    if (const KeyCode *code = find(MainKeys, qtKey))
        return plain(code->virtualKey);
    if (const KeyCode *code = find(ExtendedKeys, qtKey))
        return extended(code->virtualKey);
    if (keypad && qtKey == Qt::Key_Slash)
        return extended(0x6F);
    if (const KeyCode *code = find(KeypadOperators, qtKey); code && keypad)
        return plain(code->virtualKey);
    return plain(0);
}

} // namespace korvane
