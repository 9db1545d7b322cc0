#include "keyrouting.h"

#include <algorithm>

namespace korvane {

const KeyTable PlainForwardKeys {0x09, 0x0D, 0x08};
const KeyTable ExtendedForwardKeys {0x2E, 0x25, 0x27, 0x26, 0x28};

bool KeyTableContains(std::uint32_t code, const KeyTable &table)
{
    return std::find(table.begin(), table.end(), code) != table.end();
}

namespace {

// Character messages are compared by their character code too, so a full
// stop (0x2E) counts as Delete when its lParam carries the flag.
bool offersKeystroke(const KeyFilterMessage &Msg, const KeyFilterAnswers &answers)
{
    if (KeyTableContains(Msg.wParam, PlainForwardKeys))
        return true;
    if (answers.controlDown)
        return true;
    return KeyTableContains(Msg.wParam, ExtendedForwardKeys) && (Msg.lParam & ExtendedKeyFlag);
}

} // namespace

KeyFilterSteps ApplicationEvents1Message(
    const KeyFilterMessage &Msg, bool &Handled, const KeyFilterAnswers &answers)
{
    KeyFilterSteps steps;
    if (!Msg.inGamePane)
        return steps;

    steps.dialogManager = true;
    Handled = answers.dialogResult == DialogMessageProcessed;
    if (!Handled)
        return steps;

    if (answers.busy)
        return steps;
    if (Msg.message < KeyMessageFirst || Msg.message > KeyMessageLast)
        return steps;
    if (!offersKeystroke(Msg, answers))
        return steps;

    steps.offered = true;
    steps.translateAndDispatch = answers.acceleratorResult != AcceleratorUsed;
    return steps;
}

} // namespace korvane
