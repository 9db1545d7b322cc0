#include "platform/core/hotkeypresses.h"

#include <gtest/gtest.h>

#include <vector>

using korvane::platform::HotKeyPresses;

namespace {

constexpr Qt::Key F10 = Qt::Key_F10;
constexpr Qt::Key F11 = Qt::Key_F11;
constexpr auto Grab = HotKeyPresses::Source::X11Grab;
constexpr auto Portal = HotKeyPresses::Source::Portal;

struct Press
{
    Qt::Key key;
    HotKeyPresses::Source source;
    qint64 timeMs;
    bool acted;
};

TEST(HotKeyPresses, OnePressThroughBothSourcesActsOnce)
{
    struct Case
    {
        const char *name;
        std::vector<Press> presses;
    };
    const std::vector<Case> cases = {
        {"grab, then the portal for the same press",
            {{F10, Grab, 0, true}, {F10, Portal, 40, false}}},
        {"portal first", {{F10, Portal, 0, true}, {F10, Grab, 5, false}}},
        {"two presses, each through both",
            {{F10, Grab, 0, true}, {F10, Portal, 30, false}, {F10, Grab, 500, true},
                {F10, Portal, 520, false}}},
        {"a quick double press through one source counts twice",
            {{F10, Portal, 0, true}, {F10, Portal, 100, true}}},
        {"the other source after the pairing window is a new press",
            {{F10, Grab, 0, true}, {F10, Portal, HotKeyPresses::PairingWindowMs + 1, true}}},
        {"at the edge of the window, still the same press",
            {{F10, Grab, 0, true}, {F10, Portal, HotKeyPresses::PairingWindowMs, false}}},
        {"a grab press pairs with one portal press only",
            {{F10, Grab, 0, true}, {F10, Portal, 10, false}, {F10, Portal, 20, true}}},
        {"keys are paired apart",
            {{F10, Grab, 0, true}, {F11, Portal, 10, true}, {F10, Portal, 20, false},
                {F11, Grab, 30, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HotKeyPresses presses;
        for (const Press &p : c.presses)
            EXPECT_EQ(presses.isNewPress(p.key, p.source, p.timeMs), p.acted) << "at " << p.timeMs;
    }
}

} // namespace
