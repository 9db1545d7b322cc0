/*
 * Plays the tray's watcher on the session bus for a test. start claims the service name and
 * exports this object; items then register themselves, are kept in m_items and are announced by a
 * signal. activate goes the other way and calls an item. The destructor withdraws the object and
 * the name if start succeeded.
 */
#include "statusnotifierwatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

StatusNotifierWatcher::~StatusNotifierWatcher()
{
    if (m_started) {
        QDBusConnection::sessionBus().unregisterObject(WatcherPath);
        QDBusConnection::sessionBus().unregisterService(WatcherService);
    }
}

bool StatusNotifierWatcher::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The steps stop at the first failure, such as a service name that another watcher already
    // owns.
    m_started = bus.isConnected() && bus.registerService(WatcherService)
        && bus.registerObject(WatcherPath, this,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                | QDBusConnection::ExportAllProperties);
    return m_started;
}

bool StatusNotifierWatcher::activate(const QString &item)
{
    QDBusMessage call = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    // Activate takes a screen position, x and y; both are 0 here. An error reply or no answer
    // within 5 seconds makes the result false.
    call << 0 << 0;
    // The events go on meanwhile, so that an item of the test's own process
    // can answer.
    return QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, 5000).type()
        == QDBusMessage::ReplyMessage;
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(
    const QString &service, const QDBusMessage &message)
{
    // An item may name its object path instead of its service.
    const QString item = service.startsWith(QLatin1Char('/')) ? message.service() : service;
    // An item registering as "/StatusNotifierItem" over the connection ":1.42" is kept as ":1.42".
    // Registering twice lists it twice.
    m_items.append(item);
    emit StatusNotifierItemRegistered(item);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString &)
{
    // The host's name is not kept; the signal alone tells of it.
    emit StatusNotifierHostRegistered();
}
