#pragma once

#include "globalhotkeys.h"

namespace korvane::platform {

// Platforms without a system-wide key grab: the keys act only through the
// game window's own buttons.
class NullGlobalHotKeys : public GlobalHotKeys
{
public:
    using GlobalHotKeys::GlobalHotKeys;
    int registerKey(const QString &, Qt::Key) override { return 0; }
};

} // namespace korvane::platform
