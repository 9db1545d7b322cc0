#include "gamekeyfilter.h"

#include "browser/core/keyrouting.h"
#include "browser/core/windowskeys.h"
#include "webbrowser.h"

#include <QApplication>
#include <QKeyEvent>

namespace korvane {

GameKeyFilter::GameKeyFilter(WebBrowser *pane, QObject *parent)
    : QObject(parent)
    , m_pane(pane)
{
    qApp->installEventFilter(this);
}

GameKeyFilter::~GameKeyFilter()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool GameKeyFilter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || !m_pane)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const WindowsKeystroke stroke = windowsKeystroke(key->key(), key->modifiers());
    // Qt's own delivery is the dialog manager here, and the page takes every
    // keystroke handed to it.
    const KeyFilterAnswers answers {DialogMessageProcessed,
        key->modifiers().testFlag(Qt::ControlModifier), m_pane->Busy(), AcceleratorUsed};
    bool handled = false;
    const KeyFilterSteps steps = ApplicationEvents1Message(
        {isForPane(), KeyDownMessage, stroke.virtualKey, stroke.lParam}, handled, answers);
    // An accepted override keeps the keystroke from every shortcut; the key
    // press that follows goes to the page.
    if (steps.offered)
        event->accept();
    return false;
}

// Decided by the widget that gets the keystroke, not by the override's
// receiver: Qt shows the override to the windows and scene items around that
// widget too, and the view hands a key its page left unused to its parent,
// which would otherwise run that parent's shortcuts.
bool GameKeyFilter::isForPane() const
{
    // Picked as QWidgetWindow picks it: a keyboard grab, then an open popup,
    // which takes the keys without taking the focus.
    QWidget *target = QWidget::keyboardGrabber();
    if (!target)
        target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    return target && (target == m_pane || m_pane->isAncestorOf(target));
}

} // namespace korvane
