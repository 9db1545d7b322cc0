#include "Unit3.h"

#include "Unit1.h"
#include "launcher/core/launcherlayout.h"
#include "platform/nativewindow.h"
#include "platform/windowsystem.h"
#include "ui/picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

TForm3 *Form3 = nullptr;

TForm3::TForm3()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_reference(Form3, this)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(korvane::launcher::BackdropDesignedGeometry);
    korvane::platform::keepApplied(this, [this] { applyShape(); });
}

void TForm3::updateContent(
    const QImage &backdrop, const QRegion &visiblePixels, const QRect &geometry)
{
    m_backdrop = backdrop;
    m_visiblePixels = visiblePixels;
    setGeometry(geometry);
    update();
}

void TForm3::setRegion(const QRegion &region)
{
    m_region = region;
    applyShape();
}

void TForm3::applyShape()
{
    if (!korvane::platform::hasNativeWindow(this))
        return;
    const QRegion shape = m_region.intersected(m_visiblePixels);
    korvane::platform::windowSystem().setShapes(this, shape, shape);
}

void TForm3::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    korvane::setArtworkScaling(painter);
    painter.drawImage(0, 0, m_backdrop);
}

void TForm3::mousePressEvent(QMouseEvent *event)
{
    // The picture is the launcher's title bar: a press anywhere on it drags.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
}

void TForm3::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (Form1) {
        Form1->move(Form1->x(), y());
        Form1->move(x(), Form1->y());
    }
}

void TForm3::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Form1)
        Form1->showAndRaise();
}

void TForm3::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (Form1)
        Form1->hide();
}
