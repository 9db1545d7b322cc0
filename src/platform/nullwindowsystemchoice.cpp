#include "nullwindowsystem.h"

namespace korvane::platform {

WindowSystem &windowSystem()
{
    static NullWindowSystem instance;
    return instance;
}

} // namespace korvane::platform
