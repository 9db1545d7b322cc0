#include "keyrouting.h"

#include "windowskeys.h"

#include <algorithm>

namespace korvane {

const KeyTable PlainForwardKeys {0x09, 0x0D, 0x08};
const KeyTable ExtendedForwardKeys {0x2E, 0x25, 0x27, 0x26, 0x28};

bool KeyTableContains(std::uint32_t code, const KeyTable &table)
{
    return std::find(table.begin(), table.end(), code) != table.end();
}

namespace {

// The three tests in their order; the first that holds offers the keystroke.
bool offersKeystroke(const WindowsKeystroke &stroke, bool controlDown)
{
    if (KeyTableContains(stroke.virtualKey, PlainForwardKeys))
        return true;
    if (controlDown)
        return true;
    return KeyTableContains(stroke.virtualKey, ExtendedForwardKeys)
        && (stroke.lParam & ExtendedKeyFlag);
}

} // namespace

bool ApplicationEvents1Message(const KeyMessage &Msg, bool inGamePane, bool paneBusy, bool &Handled)
{
    if (!inGamePane)
        return false;
    Handled = true;
    if (paneBusy)
        return false;
    return offersKeystroke(
        windowsKeystroke(Msg.key, Msg.modifiers), Msg.modifiers.testFlag(Qt::ControlModifier));
}

} // namespace korvane
