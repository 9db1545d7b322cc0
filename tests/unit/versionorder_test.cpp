#include "updater/core/versionorder.h"

#include "support/versiontable.h"

#include <gtest/gtest.h>

#include <map>

using korvane::updater::DottedOrder;
using korvane::updater::dottedOrder;
using korvane::updater::mayReplace;

namespace {

// Every "order" case of the table shared with the setup program's tests,
// read both ways; an offered version replaces the installed one when it
// differs and is not lower.
TEST(VersionOrder, FollowsTheSharedTableBothWaysAndReplacesOnlyWhatIsNotLower)
{
    const std::map<QString, DottedOrder> relations
        = {{"higher", DottedOrder::Higher}, {"lower", DottedOrder::Lower},
            {"same", DottedOrder::Same}, {"unordered", DottedOrder::Unordered}};
    const std::map<DottedOrder, DottedOrder> reverse = {{DottedOrder::Higher, DottedOrder::Lower},
        {DottedOrder::Lower, DottedOrder::Higher}, {DottedOrder::Same, DottedOrder::Same},
        {DottedOrder::Unordered, DottedOrder::Unordered}};
    for (const QStringList &row : versionCases("order")) {
        ASSERT_EQ(row.size(), 3) << row.join(" | ").toStdString();
        const QString &a = row[0];
        const QString &b = row[1];
        SCOPED_TRACE(("'" + a + "' against '" + b + "'").toStdString());
        ASSERT_EQ(relations.count(row[2]), 1U) << row[2].toStdString();
        const DottedOrder order = relations.at(row[2]);

        EXPECT_EQ(dottedOrder(a, b), order);
        EXPECT_EQ(dottedOrder(b, a), reverse.at(order));
        EXPECT_EQ(mayReplace(a, b), a != b && order != DottedOrder::Lower);
        EXPECT_EQ(mayReplace(b, a), a != b && order != DottedOrder::Higher);
    }
}

} // namespace
