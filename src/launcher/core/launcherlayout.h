#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace korvane::launcher {

// The launcher's designed size, which the backdrop always has; the pair comes
// up at the top-left corner of the screen.
inline constexpr QSize LauncherSize(1065, 671);

// Where the page pane and the two picture buttons sit in the launcher.
inline constexpr QRect BrowserPane(315, 186, 560, 340);
inline constexpr QPoint CloseButtonAt(904, 178);
inline constexpr QPoint MinimizeButtonAt(878, 170);

// The backdrop as designed; never seen, since its first content update puts it
// onto the launcher.
inline constexpr QRect BackdropDesignedGeometry(0, 0, 488, 281);

} // namespace korvane::launcher
