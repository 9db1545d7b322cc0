/*
 * Finds a run's windows by asking the X probe for those of its pid and comparing titles and sizes.
 * No window id is kept between calls, so a caller can repeat a lookup until the window turns up.
 * The lookups return the first match, or 0 for none, which launcherShown and progressShown use as
 * a truth value. Sizes from the probe are device pixels, so logical sizes are multiplied by
 * m_scale before they are compared.
 */
#include "programwindows.h"

#include "launcher/core/launcherlayout.h"

namespace {

const QSize MainFormSize(320, 240);
const QSize TrayIconLimit(64, 64);
// The widest a message box of the program's grows.
const int MessageBoxWidthLimit = 600;

} // namespace

const QString ProgramWindows::Caption = QStringLiteral("Korvane登录器");
const QString ProgramWindows::GameCaption = QStringLiteral("Korvane");
const QString ProgramWindows::DownloadingCaption = QStringLiteral("正在下载最新版本登录器...");

ProgramWindows::ProgramWindows(XProbe &x, qint64 pid, qreal scale)
    : m_x(x)
    , m_pid(pid)
    , m_scale(scale)
{ }

bool ProgramWindows::hasSize(xcb_window_t window, QSize logical)
{
    // A size of an odd number of device pixels has no exact logical one.
    const QSize size = m_x.geometry(window).size();
    // One pixel either way is allowed: at scale 1.25 a logical width of 321 is 401.25 pixels, and
    // a window of 401 or 402 passes.
    return qAbs(size.width() - logical.width() * m_scale) <= 1
        && qAbs(size.height() - logical.height() * m_scale) <= 1;
}

xcb_window_t ProgramWindows::launcher()
{
    for (xcb_window_t window : m_x.viewableWindows(m_pid)) {
        if (m_x.name(window) == Caption && hasSize(window, korvane::launcher::LauncherSize))
            return window;
    }
    return 0;
}

xcb_window_t ProgramWindows::backdrop()
{
    // The launcher has the same size, so the title alone tells the two apart.
    for (xcb_window_t window : m_x.viewableWindows(m_pid)) {
        if (m_x.name(window) != Caption && hasSize(window, korvane::launcher::LauncherSize))
            return window;
    }
    return 0;
}

bool ProgramWindows::launcherShown()
{
    return launcher() && backdrop();
}

xcb_window_t ProgramWindows::mainForm()
{
    // Hidden windows are searched too, since the form may exist unmapped. It shares its caption
    // with the launcher, so the size decides.
    for (xcb_window_t window : m_x.windowsOfProcess(m_pid)) {
        if (m_x.name(window) == Caption && hasSize(window, MainFormSize))
            return window;
    }
    return 0;
}

xcb_window_t ProgramWindows::game()
{
    return m_x.viewableWindow(m_pid, GameCaption);
}

xcb_window_t ProgramWindows::trayIcon()
{
    for (xcb_window_t window : m_x.viewableWindows(m_pid)) {
        const QSize size = m_x.geometry(window).size();
        // The limit is inclusive and scales with the run: at scale 2 a window of 128x128 still
        // counts. The title is not looked at.
        if (size.width() <= TrayIconLimit.width() * m_scale
            && size.height() <= TrayIconLimit.height() * m_scale)
            return window;
    }
    return 0;
}

xcb_window_t ProgramWindows::messageBox()
{
    for (xcb_window_t window : m_x.viewableWindows(m_pid)) {
        // The game window bears the same caption, so the width decides: at scale 2 a window 1199
        // pixels wide is a message box and one of 1200 is not.
        if (m_x.name(window) == GameCaption
            && m_x.geometry(window).width() < MessageBoxWidthLimit * m_scale)
            return window;
    }
    return 0;
}

xcb_window_t ProgramWindows::titled(const QString &name)
{
    return m_x.viewableWindow(m_pid, name);
}

bool ProgramWindows::progressShown()
{
    return titled(DownloadingCaption) || titled(QStringLiteral("Form5"));
}

std::string ProgramWindows::describe()
{
    std::string text;
    for (xcb_window_t window : m_x.windowsOfProcess(m_pid)) {
        // These are raw device pixels: at scale 2 a main form of 320x240 is printed as 640x480.
        const QRect g = m_x.geometry(window);
        text += m_x.name(window).toStdString()
            + (m_x.isViewable(window) ? " viewable " : " hidden ") + std::to_string(g.x()) + ","
            + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x"
            + std::to_string(g.height()) + " [" + m_x.netWmState(window).join(' ').toStdString()
            + "]\n";
    }
    const QRect w = m_x.workArea();
    return text + "work area " + std::to_string(w.width()) + "x" + std::to_string(w.height());
}
