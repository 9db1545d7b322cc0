#include "gametray.h"

#include "ui/mainwindow.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QSystemTrayIcon>

namespace korvane::game {
namespace {

// Trays that speak StatusNotifierItem report an activation but never a
// double-click.
bool trayReportsOnlyActivation()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

} // namespace

GameTray::GameTray(QWidget *gameWindow, QMenu *menu, MainWindow *mainForm)
    : QObject(gameWindow)
    , m_gameWindow(gameWindow)
    , m_menu(menu)
    , m_mainForm(mainForm)
{
    if (m_mainForm) {
        connect(m_mainForm, &MainWindow::restored, this, [this] {
            if (m_waitingInTaskBar)
                emit restoreRequested();
        });
    }
}

void GameTray::hideGame()
{
    // Where no tray can show the icon, the task-bar button stays, minimised, so
    // that the player has a way back besides F10.
    const bool trayPresent = QSystemTrayIcon::isSystemTrayAvailable();
    if (m_mainForm && trayPresent)
        m_mainForm->hide();
    m_gameWindow->hide();
    if (m_mainForm && !trayPresent) {
        // After the hide: the main form's restore then brings the game back
        // through restoreRequested, not as one of its minimised windows.
        m_waitingInTaskBar = true;
        m_mainForm->minimize();
    }
}

void GameTray::showGame()
{
    m_waitingInTaskBar = false;
    m_gameWindow->show();
    m_gameWindow->raise();
    m_gameWindow->activateWindow();
    if (m_mainForm) {
        m_mainForm->restore();
        m_mainForm->show();
    }
}

void GameTray::showIcon()
{
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(QIcon(QStringLiteral(":/korvane.png")), this);
        connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onActivated(reason); });
    }
    m_icon->show();
}

void GameTray::hideIcon()
{
    if (m_icon)
        m_icon->hide();
}

void GameTray::onActivated(int reason)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        emit restoreRequested();
        break;
    case QSystemTrayIcon::Context:
        m_menu->popup(QCursor::pos());
        break;
    case QSystemTrayIcon::Trigger:
        // On such a tray the activation is the only way back.
        if (trayReportsOnlyActivation())
            emit restoreRequested();
        break;
    default:
        break;
    }
}

} // namespace korvane::game
