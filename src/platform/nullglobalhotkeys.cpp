#include "noglobalhotkeys.h"

namespace korvane::platform {

std::unique_ptr<GlobalHotKeys> createGlobalHotKeys(QObject *parent)
{
    return std::make_unique<NoGlobalHotKeys>(parent);
}

} // namespace korvane::platform
