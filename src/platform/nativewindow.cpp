#include "nativewindow.h"

#include <QEvent>
#include <QWidget>

namespace korvane::platform {
namespace {

class NativeWindowWatch : public QObject
{
public:
    NativeWindowWatch(QWidget *window, std::function<void()> apply)
        : QObject(window)
        , m_window(window)
        , m_apply(std::move(apply))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt also reports the end of a native window as a change; the next
        // one is applied to when it comes.
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::WinIdChange) && hasNativeWindow(m_window))
            m_apply();
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_apply;
};

} // namespace

void keepApplied(QWidget *window, std::function<void()> apply)
{
    new NativeWindowWatch(window, std::move(apply));
}

bool hasNativeWindow(const QWidget *window)
{
    return window->testAttribute(Qt::WA_WState_Created);
}

} // namespace korvane::platform
