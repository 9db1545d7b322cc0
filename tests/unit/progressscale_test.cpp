#include "updater/core/progressscale.h"

#include <gtest/gtest.h>

#include <climits>

using korvane::updater::ProgressScale;

namespace {

TEST(ProgressScale, LengthsThatFitAreShownInBytes)
{
    for (const std::int64_t length : {std::int64_t(0), std::int64_t(1), std::int64_t(INT_MAX)}) {
        const ProgressScale scale(length);
        EXPECT_EQ(scale.maximum(), length);
        EXPECT_EQ(scale.position(length), length);
        EXPECT_EQ(scale.position(length / 2), length / 2);
    }
}

TEST(ProgressScale, LargerLengthsStillFillTheBarFromEmptyToFull)
{
    const std::int64_t lengths[] = {std::int64_t(INT_MAX) + 1, std::int64_t(1) << 32,
        (std::int64_t(1) << 40) + 12345, INT64_MAX};
    for (const std::int64_t length : lengths) {
        SCOPED_TRACE(length);
        const ProgressScale scale(length);
        EXPECT_GT(scale.maximum(), INT_MAX / 2) << "the bar keeps its resolution";
        EXPECT_EQ(scale.position(0), 0);
        EXPECT_EQ(scale.position(length), scale.maximum());
        EXPECT_NEAR(scale.position(length / 2), scale.maximum() / 2, 1);
    }
}

TEST(ProgressScale, CountsOutsideTheRangeAreCapped)
{
    // An unannounced length is 0; the bar then counts nothing but must not wrap.
    const ProgressScale unannounced(0);
    EXPECT_EQ(unannounced.maximum(), 0);
    EXPECT_EQ(unannounced.position(std::int64_t(1) << 40), INT_MAX);
    EXPECT_EQ(ProgressScale(-5).maximum(), 0);
    EXPECT_EQ(ProgressScale(100).position(-1), 0);
}

} // namespace
