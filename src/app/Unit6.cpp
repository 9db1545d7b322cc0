#include "Unit6.h"

#include "platform/windowsystem.h"

#include <QApplication>
#include <QCloseEvent>

TForm6 *Form6 = nullptr;

namespace {
const QString Caption = QStringLiteral("Korvane登录器");
constexpr QRect DesignedGeometry(0, 0, 320, 240);
} // namespace

TForm6::TForm6()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_reference(Form6, this)
{
    // The window menu of the task-bar button offers minimise, restore and close.
    setWindowFlags(windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint);
    setWindowTitle(Caption);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(DesignedGeometry);
    show();
}

void TForm6::adoptWindow(QWidget *owned)
{
    m_ownedWindows.append(owned);
}

void TForm6::minimize()
{
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TForm6::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every pixel see-through and every press passing to the window beneath.
    korvane::platform::windowSystem().setShapes(this, QRegion(), QRegion());
}

void TForm6::closeEvent(QCloseEvent *event)
{
    event->accept();
    QApplication::quit();
}

void TForm6::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool minimized = windowState() & Qt::WindowMinimized;
    if (minimized == m_minimized)
        return;
    m_minimized = minimized;
    if (minimized)
        hideOwnedWindows();
    else
        showOwnedWindowsAgain();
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
