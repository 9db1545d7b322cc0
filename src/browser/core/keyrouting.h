#pragma once

#include <Qt>

#include <cstdint>
#include <vector>

// Which keystrokes for the game page go to the page ahead of every shortcut.
// The tables are kept in Windows terms (virtual-key codes, the extended-key
// bit of a keystroke's lParam) so that they stay exact; windowsKeystroke
// translates Qt's keys into them.
namespace korvane {

using KeyTable = std::vector<std::uint32_t>;

// Tab, Enter and Backspace: the page gets them from any key that sends them.
extern const KeyTable PlainForwardKeys;
// Delete and the four arrows: the page gets them from the separate block
// only, not from the keypad.
extern const KeyTable ExtendedForwardKeys;
// Bit 24 of a keystroke's lParam: set for the separate arrows and Delete,
// clear for the same keys on the keypad.
constexpr std::uint32_t ExtendedKeyFlag = 0x01000000;

bool KeyTableContains(std::uint32_t code, const KeyTable &table);

// A keystroke as Qt's key event reports it.
struct KeyMessage
{
    int key;
    Qt::KeyboardModifiers modifiers;
};

// The game window's filter of every keystroke that Qt is about to deliver;
// returns whether it is offered to the game page ahead of every shortcut.
// Qt's own delivery stands in for the dialog manager and takes every
// keystroke, so Handled keeps the value it came with for a keystroke outside
// the game pane and comes back true for every keystroke inside it. While the
// pane loads, nothing is offered.
bool ApplicationEvents1Message(
    const KeyMessage &Msg, bool inGamePane, bool paneBusy, bool &Handled);

} // namespace korvane
