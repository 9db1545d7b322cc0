#pragma once

#include <QString>

namespace korvane::updater {

// Whether an offered version may replace the installed one: it must differ,
// and where both are dotted numbers ("1.0.10") it must not be lower, compared
// number by number (1.0.10 is above 1.0.9; a missing number counts as 0).
// Versions of any other form are only compared for equality, as operators
// have always named them freely.
bool mayReplace(const QString &offered, const QString &current);

} // namespace korvane::updater
