#pragma once

#include "globalhotkeys.h"
#include "platform/core/hotkeypresses.h"

#include <QElapsedTimer>

namespace korvane::platform {

// The X11 key grab and the desktop portal's global shortcuts together: every
// key is registered with both, and a press that comes through both acts once.
class MergedHotKeys : public GlobalHotKeys
{
public:
    // Takes both as children.
    MergedHotKeys(GlobalHotKeys *grab, GlobalHotKeys *portal, QObject *parent);

    // Returns the grab's identifier of the key.
    int registerKey(const QString &name, Qt::Key key) override;

private:
    void onPressed(Qt::Key key, HotKeyPresses::Source source);

    GlobalHotKeys *m_grab;
    GlobalHotKeys *m_portal;
    HotKeyPresses m_presses;
    QElapsedTimer m_clock;
};

} // namespace korvane::platform
