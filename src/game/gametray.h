#pragma once

#include <QObject>
#include <QPointer>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace korvane {
class MainWindow;
}

namespace korvane::game {

// Where the boss key puts the game: out of sight, with an icon in the tray
// that carries the game window's menu. On a desktop without a tray the main
// form stays in the task bar, minimised, and is the way back.
class GameTray : public QObject
{
    Q_OBJECT

public:
    // The main form may be missing: then the game window hides alone.
    GameTray(QWidget *gameWindow, QMenu *menu, MainWindow *mainForm);

    // Hides the main form, with its task-bar button, then the game window.
    void hideGame();
    // Shows the game window in front, then the main form.
    void showGame();
    void showIcon();
    void hideIcon();

signals:
    // The player asks for the game back: a double-click on the icon, its
    // activation on a tray that reports nothing else, or the main form
    // restored from the task bar while it stood in for the icon.
    void restoreRequested();

private:
    void onActivated(int reason);

    QWidget *m_gameWindow;
    QMenu *m_menu;
    QPointer<MainWindow> m_mainForm;
    QSystemTrayIcon *m_icon = nullptr;
    bool m_waitingInTaskBar = false;
};

} // namespace korvane::game
