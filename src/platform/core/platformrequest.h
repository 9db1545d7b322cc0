#pragma once

#include <string>

namespace korvane {

// The launcher lives on X11: its shapes, colour key, placement and key grabs
// exist only there. Given what the environment asks Qt for (QT_QPA_PLATFORM,
// null when unset), returns the one line that tells the player their choice is
// not used, or an empty text when they asked for nothing or for X11 already.
std::string foreignPlatformNotice(const char *requested);

// The one line for a session without a usable X display; display is $DISPLAY
// or null when unset.
std::string missingX11DisplayMessage(const char *display);

} // namespace korvane
