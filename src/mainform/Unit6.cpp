#include "Unit6.h"

#include "browser/webbrowser.h"
#include "game/Unit2.h"
#include "launcher/Unit1.h"
#include "platform/nativewindow.h"
#include "platform/windowsystem.h"
#include "ui/launchercaption.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

TForm6 *Form6 = nullptr;

namespace {
constexpr QRect DesignedGeometry(0, 0, 320, 240);
} // namespace

TForm6::TForm6()
    : MainWindow(Qt::Window | Qt::FramelessWindowHint)
    , m_reference(Form6, this)
{
    // The window menu of the task-bar button offers minimise, restore and close.
    setWindowFlags(windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint);
    setWindowTitle(korvane::LauncherCaption);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(DesignedGeometry);
    // Every pixel see-through and every press passing to the window beneath.
    korvane::platform::keepApplied(
        this, [this] { korvane::platform::windowSystem().setShapes(this, QRegion(), QRegion()); });
    show();
}

void TForm6::adoptWindow(QWidget *owned)
{
    m_ownedWindows.append(owned);
    korvane::platform::keepApplied(
        owned, [owned] { korvane::platform::windowSystem().setSkipTaskbar(owned); });
}

void TForm6::closeEvent(QCloseEvent *event)
{
    event->accept();
    QApplication::quit();
}

void TForm6::changeEvent(QEvent *event)
{
    MainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool minimized = windowState() & Qt::WindowMinimized;
    if (minimized == m_minimized)
        return;
    m_minimized = minimized;
    if (minimized) {
        hideOwnedWindows();
    } else {
        showOwnedWindowsAgain();
        emit restored();
    }
}

void TForm6::hideOwnedWindows()
{
    m_hiddenByMinimize.clear();
    for (const QPointer<QWidget> &window : std::as_const(m_ownedWindows)) {
        if (window && window->isVisible())
            m_hiddenByMinimize.append(window);
    }
    for (const QPointer<QWidget> &window : std::as_const(m_hiddenByMinimize)) {
        if (window)
            window->hide();
    }
}

void TForm6::showOwnedWindowsAgain()
{
    const auto windows = std::exchange(m_hiddenByMinimize, {});
    for (const QPointer<QWidget> &window : windows) {
        if (window)
            window->show();
    }
}

void TForm6::keyReleaseEvent(QKeyEvent *event)
{
    MainWindow::keyReleaseEvent(event);
    if (event->key() != Qt::Key_F5 || event->isAutoRepeat())
        return;
    if (Form2 && Form2->isVisible())
        Form2->WebBrowser1->Refresh();
    if (Form1 && Form1->isVisible())
        Form1->WebBrowser1->Refresh();
}
