#include "trayactivation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace korvane {

bool trayReportsOnlyActivation()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

} // namespace korvane
