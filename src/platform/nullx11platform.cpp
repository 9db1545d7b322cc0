#include "x11platform.h"

namespace korvane::platform {

// Without the X11 glue Qt keeps its own choice of platform.
bool chooseX11Platform()
{
    return true;
}

} // namespace korvane::platform
