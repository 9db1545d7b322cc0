#pragma once

#include <QString>

namespace korvane::updater {

// How the dotted numbers a compare with b ("1.0.10" is higher than "1.0.9"),
// number by number, a missing number counting as 0; Unordered where either is
// not all dotted numbers. The setup program compares installed versions by
// the same rule: tests/data/versions.tsv holds the cases both must pass.
enum class DottedOrder { Lower, Same, Higher, Unordered };
DottedOrder dottedOrder(const QString &a, const QString &b);

// Whether an offered version may replace the installed one: it must differ,
// and must not be lower where both are dotted numbers. Versions of any other
// form are only compared for equality, as operators have always named them
// freely.
bool mayReplace(const QString &offered, const QString &current);

} // namespace korvane::updater
