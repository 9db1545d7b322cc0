#pragma once

#include <cstdint>
#include <vector>

// Which keystrokes for the game page go to the page ahead of everything else.
// The rules are kept in Windows terms (virtual-key codes, message numbers, the
// extended-key bit of lParam) so that they stay exact; the Qt glue translates
// its key events into them.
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

constexpr std::uint32_t KeyDownMessage = 0x0100;
constexpr std::uint32_t KeyMessageFirst = 0x0100;
constexpr std::uint32_t KeyMessageLast = 0x0109;

constexpr int DialogMessageProcessed = 1;
constexpr long AcceleratorUsed = 0; // S_OK

bool KeyTableContains(std::uint32_t code, const KeyTable &table);

struct KeyFilterMessage
{
    bool inGamePane; // the target is the game pane or lies inside it
    std::uint32_t message;
    std::uint32_t wParam;
    std::uint32_t lParam;
};

// The platform's answers, each read only by the step that needs it.
struct KeyFilterAnswers
{
    int dialogResult; // DialogMessageProcessed when the dialog manager took it
    bool controlDown;
    bool busy; // the game pane is loading
    long acceleratorResult; // AcceleratorUsed when the browser used the keystroke
};

// What the filter did with one message, in the order it does it.
struct KeyFilterSteps
{
    bool dialogManager = false; // handed to the dialog manager
    bool offered = false; // offered to the browser's accelerator handling
    bool translateAndDispatch = false; // declined by the browser, delivered by the filter
};

// The game window's filter of every message the loop takes. Handled keeps the
// value it came with for messages outside the pane; once the dialog manager
// has processed a message, it always comes back true.
KeyFilterSteps ApplicationEvents1Message(
    const KeyFilterMessage &Msg, bool &Handled, const KeyFilterAnswers &answers);

} // namespace korvane
