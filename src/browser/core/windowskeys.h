#pragma once

#include <QtCore/qnamespace.h>

#include <cstdint>

namespace korvane {

// A key as the key tables know it: its Windows virtual-key code and the
// lParam bits of its key-down message that the tables look at.
struct WindowsKeystroke
{
    std::uint32_t virtualKey; // 0 for keys without an obvious code
    std::uint32_t lParam; // ExtendedKeyFlag or nothing
};

// Qt marks keys from the keypad with Qt::KeypadModifier (on X11: the XK_KP_*
// keysyms); those are the ones Windows reports without the extended flag,
// except keypad Enter and keypad slash, which it reports with it.
WindowsKeystroke windowsKeystroke(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace korvane
