#pragma once

#include "globalhotkeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QVariantMap>

namespace korvane::platform {

// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts,
// offered by KDE Plasma and recent GNOME): in a Wayland session they reach the
// program whichever window has the focus, which an X11 grab under XWayland
// does not. One session is created at once; the keys registered are bound in
// it with their keys as preferred triggers. Where the portal is missing or
// refuses, nothing fires from here. The session is released on destruction.
class PortalGlobalShortcuts : public GlobalHotKeys
{
    Q_OBJECT

public:
    explicit PortalGlobalShortcuts(QObject *parent);
    ~PortalGlobalShortcuts() override;

    int registerKey(const QString &name, Qt::Key key) override;

private slots:
    void onSessionCreated(uint response, const QVariantMap &results);
    void onShortcutsBound(uint response, const QVariantMap &results);
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
    void onActivated(const QDBusMessage &message);

private:
    struct Key
    {
        QString id;
        Qt::Key key;
    };

    // Calls a portal method whose answer comes as a Response signal on a
    // request object, connected before the call so that none is missed.
    void request(const QString &method, const QList<QVariant> &arguments, const char *responseSlot);
    void bindShortcuts();
    void releaseSession();

    QDBusConnection m_bus;
    QList<Key> m_keys;
    QString m_session;
    bool m_bound = false;
};

} // namespace korvane::platform
