#include "platform/core/primaryworkarea.h"

#include <gtest/gtest.h>

using korvane::platform::DesktopLayout;

namespace {

const QRect Left(0, 0, 1920, 1080);
const QRect Right(1920, 0, 1920, 1080);
const QRect Below(0, 1080, 1920, 1080);
const QRect BothSideBySide(0, 0, 3840, 1080);
const QRect BothStacked(0, 0, 1920, 2160);

TEST(PrimaryWorkArea, IsThePrimaryMonitorsPartOfTheWorkArea)
{
    struct Case
    {
        const char *layout;
        DesktopLayout desktop;
        QRect expected;
    };
    const Case cases[] = {
        {"one monitor, task bar at the bottom", {{Left}, 0, Left, {0, 0, 1920, 1040}, {}},
            {0, 0, 1920, 1040}},
        {"side by side, primary left, task bar under it",
            {{Left, Right}, 0, BothSideBySide, {0, 0, 3840, 1040}, {}}, {0, 0, 1920, 1040}},
        {"side by side, primary right, task bar under it",
            {{Left, Right}, 1, BothSideBySide, {0, 0, 3840, 1040}, {}}, {1920, 0, 1920, 1040}},
        {"side by side, primary right, task bar on the other, per-monitor areas",
            {{Left, Right}, 1, BothSideBySide, {0, 0, 3840, 1040},
                {{0, 0, 1920, 1040}, {1920, 0, 1920, 1080}}},
            Right},
        {"per-monitor areas listed in another order than the monitors",
            {{Left, Right}, 0, BothSideBySide, {0, 0, 3840, 1040},
                {{1920, 0, 1920, 1080}, {0, 0, 1920, 1040}}},
            {0, 0, 1920, 1040}},
        {"primary right, task bar at its top, per-monitor areas",
            {{Left, Right}, 1, BothSideBySide, {0, 40, 3840, 1040},
                {{0, 0, 1920, 1080}, {1920, 40, 1920, 1040}}},
            {1920, 40, 1920, 1040}},
        {"task bar along the left edge of the primary",
            {{Left, Right}, 0, BothSideBySide, {60, 0, 3780, 1080}, {}}, {60, 0, 1860, 1080}},
        {"stacked, primary on top, task bar at the bottom of the lower",
            {{Left, Below}, 0, BothStacked, {0, 0, 1920, 2120}, {}}, Left},
        {"stacked, primary below, task bar under it",
            {{Left, Below}, 1, BothStacked, {0, 0, 1920, 2120}, {}}, {0, 1080, 1920, 1040}},
        {"monitors of different sizes",
            {{{0, 0, 2560, 1440}, {2560, 0, 1920, 1080}}, 0, {0, 0, 4480, 1440}, {0, 0, 4480, 1400},
                {}},
            {0, 0, 2560, 1400}},
        {"no monitor marked primary: the first", {{Right, Left}, -1, BothSideBySide, {}, {}},
            Right},
        {"no monitors named: the whole screen", {{}, -1, {0, 0, 1280, 800}, {0, 0, 1280, 774}, {}},
            {0, 0, 1280, 774}},
        {"no work area published: the monitor", {{Left, Right}, 1, BothSideBySide, {}, {}}, Right},
        {"a work area off the primary: the monitor",
            {{Left, Right}, 1, BothSideBySide, {0, 0, 1900, 1040}, {}}, Right},
        {"a primary index out of range: the first", {{Left, Right}, 5, BothSideBySide, {}, {}},
            Left},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(korvane::platform::primaryWorkArea(c.desktop), c.expected);
    }
}

} // namespace
