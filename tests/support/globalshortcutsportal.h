#pragma once

#include "platform/portalshortcut.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>

// The desktop portal's global shortcuts on the test's session bus, standing in
// for KDE Plasma's or GNOME's (Debian 12 has no back end that offers them beside
// IceWM): it creates sessions, records the shortcuts a program binds, answers
// through request objects as the portal does, and emits Activated as the
// desktop does when the player presses a bound key.
class GlobalShortcutsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")

public:
    ~GlobalShortcutsPortal() override;

    // Takes the portal's name on the session bus; false without a bus or when
    // the name is taken.
    bool start();

    // When set, BindShortcuts is answered with a refusal, as when the player
    // cancels the desktop's dialog.
    bool refuseBinding = false;

    QList<korvane::platform::PortalShortcut> bound() const { return m_bound; }
    // The identifier of the bound shortcut with that preferred trigger.
    QString shortcutFor(const QString &trigger) const;
    // Whether a program asked for a session, the first step of binding.
    bool sessionCreated() const { return !m_session.isEmpty(); }
    bool sessionClosed() const { return m_closed; }
    // What the desktop sends when the player presses the shortcut's trigger.
    void activate(const QString &shortcutId);

public slots:
    QDBusObjectPath CreateSession(const QVariantMap &options, const QDBusMessage &message);
    QDBusObjectPath BindShortcuts(const QDBusObjectPath &session,
        const QList<korvane::platform::PortalShortcut> &shortcuts, const QString &parentWindow,
        const QVariantMap &options, const QDBusMessage &message);

signals:
    void Activated(const QDBusObjectPath &session_handle, const QString &shortcut_id,
        qulonglong timestamp, const QVariantMap &options);

private:
    QString requestPath(const QDBusMessage &message, const QVariantMap &options) const;
    void respond(const QString &requestPath, uint response, const QVariantMap &results);

    friend class PortalSession;

    bool m_started = false;
    QString m_session;
    QList<korvane::platform::PortalShortcut> m_bound;
    bool m_closed = false;
};
