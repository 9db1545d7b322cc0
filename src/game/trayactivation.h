#pragma once

namespace korvane {

// True when the desktop's tray speaks StatusNotifierItem, which reports an
// activation but never a double-click.
bool trayReportsOnlyActivation();

} // namespace korvane
