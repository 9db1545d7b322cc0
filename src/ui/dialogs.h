#pragma once

#include <QString>

namespace korvane {

// The application's modal OK/Cancel box with the information icon; true
// only when the player answers OK.
bool confirm(const QString &text, const QString &caption);

// The application's box with the information icon and OK alone.
void inform(const QString &text, const QString &caption);

} // namespace korvane
