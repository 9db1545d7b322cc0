#include "windowsizing.h"

#include "browser/webbrowser.h"
#include "platform/windowsystem.h"

#include <QWidget>

namespace korvane::game {
namespace {

QRect workArea()
{
    return platform::windowSystem().primaryWorkArea();
}

} // namespace

WindowSizing::WindowSizing(
    QWidget *window, QWidget *strip, WebBrowser *pane, std::function<void()> layOut)
    : QObject(window)
    , m_window(window)
    , m_strip(strip)
    , m_pane(pane)
    , m_layOut(std::move(layOut))
    , m_sizes(initialSizes(workArea(), platform::windowSystem().primaryMonitor().topLeft()))
{
    connect(pane, &WebBrowser::pageFullScreenChanged, this, &WindowSizing::onPageFullScreen);
    apply();
}

void WindowSizing::run(Command command)
{
    // While the page holds the screen the window's geometry is the screen's,
    // not the player's: the states keep what it was.
    const bool pageHeldScreen = m_sizes.pageFullScreen;
    if (!pageHeldScreen)
        m_sizes.geometry = m_window->geometry();
    command(m_sizes, workArea());
    apply();
    if (pageHeldScreen)
        m_pane->leavePageFullScreen();
}

void WindowSizing::apply()
{
    m_strip->resize(m_strip->width(), shownStripHeight(m_sizes));
    if (m_sizes.pageFullScreen) {
        m_window->setWindowState(m_window->windowState() | Qt::WindowFullScreen);
    } else {
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowFullScreen);
        m_window->setGeometry(m_sizes.geometry);
    }
    m_layOut();
}

void WindowSizing::onPageFullScreen(bool on)
{
    // The page's own full screen covers the whole screen without the strip and
    // gives back exactly what was there. A size command may have ended it
    // already, before the page confirms.
    if (on == m_sizes.pageFullScreen)
        return;
    if (on) {
        m_sizes.geometry = m_window->geometry();
        // The window manager makes a window full screen on the monitor it is
        // on: put it on the primary one first if the player moved it away.
        const QRect primary = platform::windowSystem().primaryMonitor();
        if (!primary.contains(m_window->geometry().center()))
            m_window->setGeometry(primary);
    }
    setPageFullScreen(m_sizes, on);
    apply();
}

} // namespace korvane::game
