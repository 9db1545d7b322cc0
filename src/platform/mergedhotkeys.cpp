#include "mergedhotkeys.h"

namespace korvane::platform {

MergedHotKeys::MergedHotKeys(GlobalHotKeys *grab, GlobalHotKeys *portal, QObject *parent)
    : GlobalHotKeys(parent)
    , m_grab(grab)
    , m_portal(portal)
{
    m_grab->setParent(this);
    m_portal->setParent(this);
    m_clock.start();
    connect(m_grab, &GlobalHotKeys::pressed, this,
        [this](int virtualKey) { onPressed(virtualKey, HotKeyPresses::Source::X11Grab); });
    connect(m_portal, &GlobalHotKeys::pressed, this,
        [this](int virtualKey) { onPressed(virtualKey, HotKeyPresses::Source::Portal); });
}

int MergedHotKeys::registerKey(const QString &name, int virtualKey)
{
    m_portal->registerKey(name, virtualKey);
    return m_grab->registerKey(name, virtualKey);
}

void MergedHotKeys::onPressed(int virtualKey, HotKeyPresses::Source source)
{
    if (m_presses.isNewPress(virtualKey, source, m_clock.elapsed()))
        emit pressed(virtualKey);
}

} // namespace korvane::platform
