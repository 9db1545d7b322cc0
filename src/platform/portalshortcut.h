#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace korvane::platform {

// One shortcut as the desktop portal's global shortcuts pass it: (sa{sv}), an
// identifier and its properties (description, preferred_trigger,
// trigger_description).
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);

// Makes the type and its list known to Qt D-Bus; safe to call more than once.
void registerPortalShortcutType();

} // namespace korvane::platform

Q_DECLARE_METATYPE(korvane::platform::PortalShortcut)
