#include "picture.h"

#include <QMouseEvent>
#include <QPainter>

Picture::Picture(QWidget *parent, const QImage &image)
    : QWidget(parent)
{
    setImage(image);
}

void Picture::setImage(const QImage &image)
{
    m_image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!m_stretch)
        resize(m_image.size());
    update();
}

void Picture::setStretch(bool stretch)
{
    m_stretch = stretch;
    update();
}

void Picture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_stretch)
        painter.drawImage(rect(), m_image);
    else
        painter.drawImage(0, 0, m_image);
}

void Picture::mousePressEvent(QMouseEvent *event)
{
    emit pressed(event->button());
}

void Picture::mouseReleaseEvent(QMouseEvent *event)
{
    // Like a button: the click counts when the release is still on the picture.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void Picture::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    emit mouseEntered();
}

void Picture::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    emit mouseLeft();
}

void Picture::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    emit visibilityChanged();
}

void Picture::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit visibilityChanged();
}
