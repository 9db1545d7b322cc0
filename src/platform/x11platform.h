#pragma once

namespace korvane::platform {

// Makes Qt use its X11 platform whatever the session would pick, so that a
// Wayland session runs the launcher through XWayland. Call before the
// application object exists. Returns false, after one line on standard error,
// when no X display can be opened: Qt would otherwise abort.
bool chooseX11Platform();

} // namespace korvane::platform
