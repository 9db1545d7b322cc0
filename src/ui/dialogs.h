#pragma once

#include <QString>

namespace korvane {

// The application's modal OK/Cancel box with the information icon; true
// only when the player answers OK.
bool confirm(const QString &text, const QString &caption);

} // namespace korvane
