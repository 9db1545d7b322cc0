#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QStringList>

// The watcher of a StatusNotifierItem tray (KDE, GNOME with its extension,
// Xfce's plug-in), on the test's session bus: items register with it, and it
// activates them as such a tray does on a click. Debian ships no such tray
// that runs beside IceWM, so the test stands in for its host.
class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    ~StatusNotifierWatcher() override;

    // Takes the watcher's name on the session bus; false without a bus or
    // when the name is taken.
    bool start();
    QStringList items() const { return m_items; }
    // What a click on the item's icon sends; false when the item did not answer.
    bool activate(const QString &item);

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    bool m_started = false;
    QStringList m_items;
};
