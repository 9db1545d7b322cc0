#pragma once

#include "support/xprobe.h"

#include <QString>

#include <string>

// The windows of one run of the program as the desktop sees them, told apart
// by their names and designed sizes; scale is the run's device pixels per
// logical pixel. Each is looked up anew: Qt may replace a native window, and
// a window has none before it is first shown.
class ProgramWindows
{
public:
    static const QString Caption; // the launcher's and the main form's
    static const QString GameCaption; // the game window's and the message boxes'
    static const QString DownloadingCaption;

    ProgramWindows(XProbe &x, qint64 pid, qreal scale = 1.0);

    // The launcher, mapped.
    xcb_window_t launcher();
    // The launcher's backdrop, mapped: the launcher's size, another name.
    xcb_window_t backdrop();
    // Both windows of the launcher on the screen.
    bool launcherShown();
    // The main form, mapped or not.
    xcb_window_t mainForm();
    // The game window, mapped.
    xcb_window_t game();
    // A small mapped window: the program's icon docked in a tray.
    xcb_window_t trayIcon();
    // A mapped message box of the program's, an error or a notice.
    xcb_window_t messageBox();
    // A mapped window with that name, a prompt say.
    xcb_window_t titled(const QString &name);
    // The update's progress window, before or after it has its caption.
    bool progressShown();

    // Each window of the program with its name, state, place and size, and
    // the work area: for failure messages.
    std::string describe();

private:
    bool hasSize(xcb_window_t window, QSize logical);

    XProbe &m_x;
    qint64 m_pid;
    qreal m_scale;
};
