#include "nullglobalhotkeys.h"

namespace korvane::platform {

std::unique_ptr<GlobalHotKeys> createGlobalHotKeys()
{
    return std::make_unique<NullGlobalHotKeys>();
}

} // namespace korvane::platform
