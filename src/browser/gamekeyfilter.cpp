#include "gamekeyfilter.h"

#include "browser/core/keyrouting.h"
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
    // Handled tells a message loop that the filter's own processing has
    // delivered the keystroke already, so that the loop does not deliver it a
    // second time. Here Qt's delivery of the key press that follows is that
    // processing and the only one, so there is no second delivery to skip:
    // consuming the key press whenever Handled comes back true would keep
    // every keystroke from the game page. An accepted override only keeps the
    // keystroke from every shortcut.
    bool handled = false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (ApplicationEvents1Message(
            {key->key(), key->modifiers()}, isForPane(), m_pane->Busy(), handled))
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
