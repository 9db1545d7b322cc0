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

// Whether the player's session is a Wayland one, where the launcher runs
// through XWayland: $XDG_SESSION_TYPE is "wayland" or $WAYLAND_DISPLAY is set
// (null when unset). Only there does the launcher ask the desktop portal for
// its global shortcuts: in an X11 session its key grabs see every key, and a
// portal that asks the player to confirm bindings would put a dialog in front
// of them at the first start.
bool isWaylandSession(const char *xdgSessionType, const char *waylandDisplay);

} // namespace korvane
