#include "updater/core/versionorder.h"

#include "support/versiontable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using korvane::updater::DottedOrder;
using korvane::updater::dottedOrder;
using korvane::updater::mayReplace;

namespace {

// The table's word for an order, so that a failure names it.
std::string wordOf(DottedOrder order)
{
    switch (order) {
    case DottedOrder::Lower:
        return "lower";
    case DottedOrder::Same:
        return "same";
    case DottedOrder::Higher:
        return "higher";
    case DottedOrder::Unordered:
        return "unordered";
    }
    return "?";
}

// Every "order" case of the table shared with the setup program's tests,
// read both ways; an offered version replaces the installed one when it
// differs and is not lower.
TEST(VersionOrder, FollowsTheSharedTableBothWaysAndReplacesOnlyWhatIsNotLower)
{
    const std::map<std::string, std::string> reverse
        = {{"higher", "lower"}, {"lower", "higher"}, {"same", "same"}, {"unordered", "unordered"}};
    for (const QStringList &row : versionCases("order")) {
        ASSERT_EQ(row.size(), 3) << row.join(" | ").toStdString();
        const QString &a = row[0];
        const QString &b = row[1];
        const std::string relation = row[2].toStdString();
        SCOPED_TRACE(("'" + a + "' against '" + b + "'").toStdString());
        ASSERT_EQ(reverse.count(relation), 1U) << relation;

        EXPECT_EQ(wordOf(dottedOrder(a, b)), relation);
        EXPECT_EQ(wordOf(dottedOrder(b, a)), reverse.at(relation));
        EXPECT_EQ(mayReplace(a, b), a != b && relation != "lower");
        EXPECT_EQ(mayReplace(b, a), a != b && relation != "higher");
    }
}

} // namespace
