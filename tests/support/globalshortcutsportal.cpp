/*
 * Answers the calls a program makes to bind global shortcuts, keeping one current session and one
 * list of bound shortcuts. start() puts the object on the bus; CreateSession then sets m_session,
 * which BindShortcuts checks before it fills m_bound. Both return a request path at once and send
 * the outcome later as a Response signal on that path. A test finds an identifier with
 * shortcutFor() and passes it to activate().
 */
#include "globalshortcutsportal.h"

#include <QDBusConnection>
#include <QTimer>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString DesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Turns a unique bus name into a path element: ":1.42" becomes "1_42".
QString senderPart(const QDBusMessage &message)
{
    return message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

} // namespace

// The session object: the program releases its session through it.
class PortalSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    explicit PortalSession(GlobalShortcutsPortal *portal)
        : QObject(portal)
        , m_portal(portal)
    { }

public slots:
    // Only sets the flag; m_session stays, so sessionCreated() remains true after closing.
    void Close() { m_portal->m_closed = true; }

private:
    GlobalShortcutsPortal *m_portal;
};

GlobalShortcutsPortal::~GlobalShortcutsPortal()
{
    if (m_started) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!m_session.isEmpty())
            bus.unregisterObject(m_session);
        bus.unregisterObject(DesktopPath);
        bus.unregisterService(PortalService);
    }
}

bool GlobalShortcutsPortal::start()
{
    // QtDBus has to know the shortcut type before it can export a slot that takes a list of it.
    korvane::platform::registerPortalShortcutType();
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_started = bus.isConnected() && bus.registerService(PortalService)
        && bus.registerObject(
            DesktopPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    return m_started;
}

// The first match wins; without one the identifier is empty.
QString GlobalShortcutsPortal::shortcutFor(const QString &trigger) const
{
    for (const auto &shortcut : m_bound) {
        if (shortcut.properties.value(QStringLiteral("preferred_trigger")).toString() == trigger)
            return shortcut.id;
    }
    return {};
}

void GlobalShortcutsPortal::activate(const QString &shortcutId)
{
    // Emitting is enough to reach the bus, as start() exports the signals.
    emit Activated(QDBusObjectPath(m_session), shortcutId, 0, {});
}

// Sender ":1.42" with the token "t1" gives "/org/freedesktop/portal/desktop/request/1_42/t1". The
// caller can work out the same path and listen there before it makes the call.
QString GlobalShortcutsPortal::requestPath(
    const QDBusMessage &message, const QVariantMap &options) const
{
    return DesktopPath + QStringLiteral("/request/") + senderPart(message) + QLatin1Char('/')
        + options.value(QStringLiteral("handle_token")).toString();
}

void GlobalShortcutsPortal::respond(
    const QString &requestPath, uint response, const QVariantMap &results)
{
    // After the method's reply, as the portal answers once the desktop is done.
    QTimer::singleShot(0, this, [requestPath, response, results] {
        QDBusMessage signal = QDBusMessage::createSignal(requestPath,
            QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << results;
        QDBusConnection::sessionBus().send(signal);
    });
}

QDBusObjectPath GlobalShortcutsPortal::CreateSession(
    const QVariantMap &options, const QDBusMessage &message)
{
    // A later session replaces this path, and bindings that name the old one are refused.
    m_session = DesktopPath + QStringLiteral("/session/") + senderPart(message) + QLatin1Char('/')
        + options.value(QStringLiteral("session_handle_token")).toString();
    // The portal is the QObject parent and so owns the session object, whose m_portal stays valid.
    QDBusConnection::sessionBus().registerObject(
        m_session, new PortalSession(this), QDBusConnection::ExportAllSlots);
    const QString request = requestPath(message, options);
    respond(request, 0, {{QStringLiteral("session_handle"), m_session}});
    return QDBusObjectPath(request);
}

QDBusObjectPath GlobalShortcutsPortal::BindShortcuts(const QDBusObjectPath &session,
    const QList<korvane::platform::PortalShortcut> &shortcuts, const QString &,
    const QVariantMap &options, const QDBusMessage &message)
{
    const QString request = requestPath(message, options);
    // A refusal still arrives through the request, with response 1, and leaves m_bound as it was.
    // A successful binding replaces the whole list.
    if (session.path() != m_session || refuseBinding) {
        respond(request, 1, {});
        return QDBusObjectPath(request);
    }
    m_bound = shortcuts;
    respond(request, 0, {});
    return QDBusObjectPath(request);
}

#include "globalshortcutsportal.moc"
