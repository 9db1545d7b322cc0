#include "browser/core/keyrouting.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

constexpr std::uint32_t KeyDown = 0x0100;
constexpr std::uint32_t KeyUp = 0x0101;
constexpr std::uint32_t Char = 0x0102;
constexpr std::uint32_t SysKeyDown = 0x0104;
constexpr std::uint32_t MouseMove = 0x0200;
constexpr std::uint32_t Timer = 0x0113;
constexpr std::uint32_t Paint = 0x000F;

constexpr std::uint32_t Extended = ExtendedKeyFlag;
// Repeat count and scan code bits, which the filter must not mistake for the flag.
constexpr std::uint32_t KeypadLeftBits = 0x004B0001;

constexpr long SFalse = 1;
constexpr long EFail = -2147467259; // E_FAIL, 0x80004005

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

// What the filter did, as the caller sees it.
enum class Outcome {
    Untouched, // outside the pane: no step runs, Handled as it came
    DialogDeclined, // the dialog manager did not process it: Handled false
    NotOffered, // through the dialog manager only: Handled true
    UsedByBrowser, // offered and used: Handled true, not delivered again
    DeliveredByFilter, // offered and declined: Handled true, translated and dispatched
};

struct Case
{
    const char *name;
    KeyFilterMessage message;
    KeyFilterAnswers answers;
    Outcome outcome;
};

KeyFilterMessage inPane(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam = 0)
{
    return {true, message, wParam, lParam};
}

KeyFilterMessage outside(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam = 0)
{
    return {false, message, wParam, lParam};
}

const KeyFilterAnswers Plain {DialogMessageProcessed, false, false, AcceleratorUsed};
const KeyFilterAnswers Ctrl {DialogMessageProcessed, true, false, AcceleratorUsed};
const KeyFilterAnswers Busy {DialogMessageProcessed, false, true, AcceleratorUsed};
const KeyFilterAnswers BusyCtrl {DialogMessageProcessed, true, true, AcceleratorUsed};
const KeyFilterAnswers NoDialog {0, true, false, AcceleratorUsed};
const KeyFilterAnswers OtherDialogResult {2, true, false, AcceleratorUsed};
const KeyFilterAnswers Declined {DialogMessageProcessed, false, false, SFalse};
const KeyFilterAnswers Failed {DialogMessageProcessed, true, false, EFail};

const Case Cases[] = {
    {"outside: tab", outside(KeyDown, 0x09), Plain, Outcome::Untouched},
    {"outside: ctrl+s", outside(KeyDown, 0x53), Ctrl, Outcome::Untouched},
    {"outside: no dialog processing either", outside(KeyDown, 0x09), NoDialog, Outcome::Untouched},
    {"outside: mouse", outside(MouseMove, 0), Plain, Outcome::Untouched},

    {"dialog manager declines a tab", inPane(KeyDown, 0x09), NoDialog, Outcome::DialogDeclined},
    {"dialog result other than 1", inPane(KeyDown, 0x09), OtherDialogResult,
        Outcome::DialogDeclined},
    {"dialog manager declines a mouse message", inPane(MouseMove, 0), NoDialog,
        Outcome::DialogDeclined},

    {"mouse message", inPane(MouseMove, 0x0009), Ctrl, Outcome::NotOffered},
    {"timer message", inPane(Timer, 0x09), Ctrl, Outcome::NotOffered},
    {"paint message", inPane(Paint, 0x09), Plain, Outcome::NotOffered},
    {"just below the key range", inPane(0x00FF, 0x09), Ctrl, Outcome::NotOffered},
    {"just above the key range", inPane(0x010A, 0x09), Ctrl, Outcome::NotOffered},
    {"first of the key range", inPane(0x0100, 0x09), Plain, Outcome::UsedByBrowser},
    {"0x0108 is in the key range", inPane(0x0108, 0x0D), Plain, Outcome::UsedByBrowser},
    {"last of the key range", inPane(0x0109, 0x08), Plain, Outcome::UsedByBrowser},

    {"busy: tab", inPane(KeyDown, 0x09), Busy, Outcome::NotOffered},
    {"busy: ctrl+s", inPane(KeyDown, 0x53), BusyCtrl, Outcome::NotOffered},
    {"busy: separate left arrow", inPane(KeyDown, 0x25, Extended), Busy, Outcome::NotOffered},

    {"tab down", inPane(KeyDown, 0x09), Plain, Outcome::UsedByBrowser},
    {"tab up", inPane(KeyUp, 0x09), Plain, Outcome::UsedByBrowser},
    {"tab character", inPane(Char, 9), Plain, Outcome::UsedByBrowser},
    {"enter down", inPane(KeyDown, 0x0D), Plain, Outcome::UsedByBrowser},
    {"keypad enter down", inPane(KeyDown, 0x0D, Extended), Plain, Outcome::UsedByBrowser},
    {"carriage return character", inPane(Char, 13), Plain, Outcome::UsedByBrowser},
    {"backspace down", inPane(KeyDown, 0x08), Plain, Outcome::UsedByBrowser},
    {"backspace character", inPane(Char, 8), Plain, Outcome::UsedByBrowser},
    {"alt+tab down", inPane(SysKeyDown, 0x09), Plain, Outcome::UsedByBrowser},

    {"separate delete", inPane(KeyDown, 0x2E, Extended), Plain, Outcome::UsedByBrowser},
    {"separate left arrow", inPane(KeyDown, 0x25, Extended), Plain, Outcome::UsedByBrowser},
    {"separate right arrow", inPane(KeyDown, 0x27, Extended), Plain, Outcome::UsedByBrowser},
    {"separate up arrow", inPane(KeyDown, 0x26, Extended), Plain, Outcome::UsedByBrowser},
    {"separate down arrow up", inPane(KeyUp, 0x28, Extended), Plain, Outcome::UsedByBrowser},
    {"keypad delete", inPane(KeyDown, 0x2E), Plain, Outcome::NotOffered},
    {"keypad left arrow", inPane(KeyDown, 0x25, KeypadLeftBits), Plain, Outcome::NotOffered},
    {"keypad up arrow", inPane(KeyDown, 0x26), Plain, Outcome::NotOffered},
    {"keypad left arrow with ctrl", inPane(KeyDown, 0x25), Ctrl, Outcome::UsedByBrowser},
    {"separate left arrow with scan code bits", inPane(KeyDown, 0x25, KeypadLeftBits | Extended),
        Plain, Outcome::UsedByBrowser},
    {"extended flag on a key outside the tables", inPane(KeyDown, 0x24, Extended), Plain,
        Outcome::NotOffered},

    {"full stop character", inPane(Char, '.'), Plain, Outcome::NotOffered},
    {"percent sign character", inPane(Char, '%'), Plain, Outcome::NotOffered},
    {"apostrophe character", inPane(Char, '\''), Plain, Outcome::NotOffered},
    {"ampersand character", inPane(Char, '&'), Plain, Outcome::NotOffered},
    {"left parenthesis character", inPane(Char, '('), Plain, Outcome::NotOffered},
    {"full stop character, flagged", inPane(Char, '.', Extended), Plain, Outcome::UsedByBrowser},
    {"percent sign character, flagged", inPane(Char, '%', Extended), Plain, Outcome::UsedByBrowser},
    {"apostrophe character, flagged", inPane(Char, '\'', Extended), Plain, Outcome::UsedByBrowser},
    {"ampersand character, flagged", inPane(Char, '&', Extended), Plain, Outcome::UsedByBrowser},
    {"left parenthesis character, flagged", inPane(Char, '(', Extended), Plain,
        Outcome::UsedByBrowser},

    {"f5", inPane(KeyDown, 0x74), Plain, Outcome::NotOffered},
    {"ctrl+f5", inPane(KeyDown, 0x74), Ctrl, Outcome::UsedByBrowser},
    {"s", inPane(KeyDown, 0x53), Plain, Outcome::NotOffered},
    {"ctrl+s", inPane(KeyDown, 0x53), Ctrl, Outcome::UsedByBrowser},
    {"ctrl+z up", inPane(KeyUp, 0x5A), Ctrl, Outcome::UsedByBrowser},
    {"ctrl with a character", inPane(Char, 0x13), Ctrl, Outcome::UsedByBrowser},
    {"escape", inPane(KeyDown, 0x1B), Plain, Outcome::NotOffered},

    {"declined tab", inPane(KeyDown, 0x09), Declined, Outcome::DeliveredByFilter},
    {"declined separate arrow", inPane(KeyDown, 0x28, Extended), Declined,
        Outcome::DeliveredByFilter},
    {"failed ctrl+s", inPane(KeyDown, 0x53), Failed, Outcome::DeliveredByFilter},
    {"declined answer unused when not offered", inPane(KeyDown, 0x74), Declined,
        Outcome::NotOffered},
};

TEST(KeyFilterDecision, FollowsTheStepsInOrder)
{
    for (const Case &c : Cases) {
        for (const bool handledBefore : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << ", Handled before " << handledBefore);
            bool handled = handledBefore;
            const KeyFilterSteps steps = ApplicationEvents1Message(c.message, handled, c.answers);

            const bool throughDialog = c.outcome != Outcome::Untouched;
            const bool offered
                = c.outcome == Outcome::UsedByBrowser || c.outcome == Outcome::DeliveredByFilter;
            EXPECT_EQ(steps.dialogManager, throughDialog);
            EXPECT_EQ(steps.offered, offered);
            EXPECT_EQ(steps.translateAndDispatch, c.outcome == Outcome::DeliveredByFilter);
            if (c.outcome == Outcome::Untouched)
                EXPECT_EQ(handled, handledBefore);
            else
                EXPECT_EQ(handled, c.outcome != Outcome::DialogDeclined);
        }
    }
}

} // namespace
