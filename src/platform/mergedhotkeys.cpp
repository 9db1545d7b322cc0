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
        [this](Qt::Key key) { onPressed(key, HotKeyPresses::Source::X11Grab); });
    connect(m_portal, &GlobalHotKeys::pressed, this,
        [this](Qt::Key key) { onPressed(key, HotKeyPresses::Source::Portal); });
}

int MergedHotKeys::registerKey(const QString &name, Qt::Key key)
{
    m_portal->registerKey(name, key);
    return m_grab->registerKey(name, key);
}

void MergedHotKeys::onPressed(Qt::Key key, HotKeyPresses::Source source)
{
    if (m_presses.isNewPress(key, source, m_clock.elapsed()))
        emit pressed(key);
}

} // namespace korvane::platform
