#include "game/core/striplayout.h"

#include <gtest/gtest.h>

using namespace korvane::game;

namespace {

TEST(StripLayout, PacksTheButtonsFromTheRightEdge)
{
    struct Case
    {
        int width;
        std::array<int, 9> lefts; // WSStateBG, Close, Normal, Min, FS, BossKey, ClearCache,
                                  // Refresh, Xuanfu
    };
    const Case cases[] = {
        {1000, {908, 972, 943, 914, 849, 752, 674, 596, 537}},
        {1920, {1828, 1892, 1863, 1834, 1769, 1672, 1594, 1516, 1457}},
        // Narrower than the strip's content: lefts go negative, nothing else adjusts.
        {300, {208, 272, 243, 214, 149, 52, -26, -104, -163}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        const StripLayout l = layoutStrip(c.width, 700, 30, StripWidths {});
        const std::array<int, 9> lefts {l.wsStateBGLeft, l.closeLeft, l.normalLeft, l.minLeft,
            l.fsLeft, l.bossKeyLeft, l.clearCacheLeft, l.refreshLeft, l.xuanfuLeft};
        EXPECT_EQ(lefts, c.lefts);
        EXPECT_EQ(l.stripWidth, c.width);
    }
}

TEST(StripLayout, PageTakesWhatTheStripLeaves)
{
    EXPECT_EQ(layoutStrip(1000, 700, 30, {}).browser, QRect(0, 30, 1000, 670));
    EXPECT_EQ(layoutStrip(1000, 700, 0, {}).browser, QRect(0, 0, 1000, 700));
    EXPECT_EQ(layoutStrip(1920, 1040, 0, {}).browser, QRect(0, 0, 1920, 1040));
}

} // namespace
