#pragma once

#include <QString>

namespace korvane {

// The launcher's caption, carried by the launcher window and by the main form
// that stands for the program on the task bar.
inline const QString LauncherCaption = QStringLiteral("Korvane登录器");

} // namespace korvane
