#include "updater/core/versionorder.h"

#include <gtest/gtest.h>

using korvane::updater::mayReplace;

namespace {

TEST(VersionOrder, AnOfferedVersionReplacesOnlyWhenItDiffersAndIsNotLower)
{
    const struct
    {
        const char *offered;
        const char *current;
        bool replaces;
    } cases[] = {
        {"1.0.1", "1.0.0", true},
        {"1.0.0", "1.0.1", false},
        {"1.0.0", "1.0.0", false},
        // Number by number, not letter by letter.
        {"1.0.10", "1.0.9", true},
        {"1.0.9", "1.0.10", false},
        {"2", "1.9.9", true},
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        // A missing number counts as 0: different text, not lower.
        {"1.0", "1.0.0", true},
        {"1.0.0", "1.0", true},
        {"1.0", "1.0.1", false},
        // Leading zeros change nothing but the text.
        {"1.01", "1.1", true},
        {"1.01", "1.2", false},
        // Numbers beyond any integer type still compare.
        {"1.99999999999999999999999", "1.99999999999999999999998", true},
        {"1.99999999999999999999998", "1.99999999999999999999999", false},
        {"1.100000000000000000000000", "1.99999999999999999999999", true},
        // Either one not dotted numbers: any difference replaces.
        {"1.0.0", "2.0.0-beta", true},
        {"2.0.0-rc", "2.0.0-RC", true},
        {"1.0.0", "v2.0.0", true},
        {"1.0.0\r", "2.0.0", true},
        {"1..0", "2.0", true},
        {"1.0.", "2.0", true},
        {".1", "2", true},
        {"", "1.0.0", true},
        {"1.0.0", "", true},
        {"１.0", "2.0", true},
        {"1.0.0 ", "2.0.0", true},
        {"-1", "2", true},
        {"+1", "2", true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(
            testing::Message() << "'" << test.offered << "' over '" << test.current << "'");
        EXPECT_EQ(mayReplace(QString::fromUtf8(test.offered), QString::fromUtf8(test.current)),
            test.replaces);
    }
}

} // namespace
