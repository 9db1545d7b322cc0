#pragma once

#include <QString>

namespace korvane {

// What --licenses prints: where the launcher's licence lies and, in an
// installation that carries its own Qt, the notices of what it carries; a
// launcher on the system's Qt points at the system's notices instead.
// programDirectory ends in a separator, as executableDirectory() gives it.
QString licenseNoticesText(const QString &programDirectory);

} // namespace korvane
