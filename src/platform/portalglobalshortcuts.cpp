#include "portalglobalshortcuts.h"

#include "portalshortcut.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

namespace korvane::platform {
namespace {

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString DesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The key names that the portal takes as triggers, for the keys the program uses.
QString triggerOf(Qt::Key key)
{
    switch (key) {
    case Qt::Key_F10:
        return QStringLiteral("F10");
    case Qt::Key_F11:
        return QStringLiteral("F11");
    default:
        return {};
    }
}

QString descriptionOf(Qt::Key key)
{
    switch (key) {
    case Qt::Key_F10:
        return QStringLiteral("老板键：隐藏或显示游戏");
    case Qt::Key_F11:
        return QStringLiteral("隐藏或显示游戏窗口的标题栏");
    default:
        return {};
    }
}

QString token()
{
    return QStringLiteral("korvane%1").arg(QRandomGenerator::global()->generate());
}

} // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(QObject *parent)
    : GlobalHotKeys(parent)
    , m_bus(QDBusConnection::sessionBus())
{
    if (!m_bus.isConnected())
        return;
    registerPortalShortcutType();
    m_bus.connect(Service, DesktopPath, Interface, QStringLiteral("Activated"),
        QStringLiteral("osta{sv}"), this, SLOT(onActivated(QDBusMessage)));
    request(QStringLiteral("CreateSession"),
        {QVariantMap {{QStringLiteral("handle_token"), token()},
            {QStringLiteral("session_handle_token"), token()}}},
        SLOT(onSessionCreated(uint, QVariantMap)));
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    releaseSession();
}

int PortalGlobalShortcuts::registerKey(const QString &name, Qt::Key key)
{
    if (triggerOf(key).isEmpty())
        return 0;
    m_keys.append({name, key});
    if (!m_session.isEmpty() && !m_bound)
        bindShortcuts();
    return 0;
}

void PortalGlobalShortcuts::request(
    const QString &method, const QList<QVariant> &arguments, const char *responseSlot)
{
    // The request object's path is known ahead: the caller's unique name
    // without its colon, dots as underscores, and the token passed.
    const QVariantMap options = arguments.last().toMap();
    const QString sender = m_bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected = DesktopPath + QStringLiteral("/request/") + sender + QLatin1Char('/')
        + options.value(QStringLiteral("handle_token")).toString();
    m_bus.connect(
        Service, expected, RequestInterface, QStringLiteral("Response"), this, responseSlot);

    QDBusMessage call = QDBusMessage::createMethodCall(Service, DesktopPath, Interface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, expected, responseSlot](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *finished;
            // No portal, or no global shortcuts in it: the X11 grabs serve alone.
            if (reply.isError()) {
                m_bus.disconnect(Service, expected, RequestInterface, QStringLiteral("Response"),
                    this, responseSlot);
                return;
            }
            // Older portals choose the request's path themselves.
            const QString handle = reply.value().path();
            if (handle != expected) {
                m_bus.disconnect(Service, expected, RequestInterface, QStringLiteral("Response"),
                    this, responseSlot);
                m_bus.connect(Service, handle, RequestInterface, QStringLiteral("Response"), this,
                    responseSlot);
            }
        });
}

void PortalGlobalShortcuts::onSessionCreated(uint response, const QVariantMap &results)
{
    if (response != 0 || !m_session.isEmpty())
        return;
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                     : handle.toString();
    if (!m_session.isEmpty() && !m_keys.isEmpty())
        bindShortcuts();
}

void PortalGlobalShortcuts::bindShortcuts()
{
    m_bound = true;
    QList<PortalShortcut> shortcuts;
    for (const Key &key : std::as_const(m_keys)) {
        shortcuts.append({key.id,
            {{QStringLiteral("description"), descriptionOf(key.key)},
                {QStringLiteral("preferred_trigger"), triggerOf(key.key)}}});
    }
    request(QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(),
            QVariantMap {{QStringLiteral("handle_token"), token()}}},
        SLOT(onShortcutsBound(uint, QVariantMap)));
}

void PortalGlobalShortcuts::onShortcutsBound(uint response, const QVariantMap &)
{
    // Refused: nothing will fire, so the session is given back at once.
    if (response != 0)
        releaseSession();
}

void PortalGlobalShortcuts::onActivated(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (m_session.isEmpty() || arguments.size() < 2
        || arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    const QString shortcutId = arguments.at(1).toString();
    for (const Key &key : std::as_const(m_keys)) {
        if (key.id == shortcutId)
            emit pressed(key.key);
    }
}

void PortalGlobalShortcuts::releaseSession()
{
    if (m_session.isEmpty())
        return;
    const QDBusMessage close = QDBusMessage::createMethodCall(Service, m_session,
        QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close"));
    // Waited for briefly: the program may end right after.
    m_bus.call(close, QDBus::Block, 2000);
    m_session.clear();
}

} // namespace korvane::platform
