#include "platformrequest.h"

namespace korvane {

std::string foreignPlatformNotice(const char *requested)
{
    if (!requested || !*requested)
        return {};
    const std::string value(requested);
    // "xcb" or "xcb:options": X11 already. A list such as "wayland;xcb" would
    // let Qt try another platform first.
    const std::string name = value.substr(0, value.find(':'));
    if (name == "xcb" && value.find(';') == std::string::npos)
        return {};
    return "korvane: QT_QPA_PLATFORM=" + value
        + " is not used; the launcher runs on X11 (through XWayland in a Wayland session)";
}

std::string missingX11DisplayMessage(const char *display)
{
    const std::string reason = display && *display
        ? "cannot open the X display \"" + std::string(display) + "\""
        : "DISPLAY is not set";
    return "korvane: needs an X11 display (XWayland in a Wayland session): " + reason;
}

bool isWaylandSession(const char *xdgSessionType, const char *waylandDisplay)
{
    return (xdgSessionType && std::string(xdgSessionType) == "wayland")
        || (waylandDisplay && *waylandDisplay);
}

} // namespace korvane
