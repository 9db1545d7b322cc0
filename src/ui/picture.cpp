#include "picture.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace korvane {
namespace {

// Qt tells a widget that the pointer left it only when the widget last took a
// mouse event. A picture shown in place of its twin under a still pointer took
// none, so every pointer crossing in the application is checked against the
// pictures that hold the pointer, and while any holds it a slow look at the
// pointer catches a leave that came with no crossing Qt reported.
class PointerCrossings : public QObject
{
public:
    static PointerCrossings &instance()
    {
        static auto *crossings = new PointerCrossings(qApp);
        return *crossings;
    }

    void add(Picture *picture)
    {
        if (!m_holding.contains(picture))
            m_holding.append(picture);
        m_look.start();
    }
    void remove(Picture *picture)
    {
        m_holding.removeAll(picture);
        if (m_holding.isEmpty())
            m_look.stop();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Enter || type == QEvent::Leave) && !m_holding.isEmpty())
            checkHolders(watched);
        return QObject::eventFilter(watched, event);
    }

private:
    explicit PointerCrossings(QObject *parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
        m_look.setInterval(150);
        connect(&m_look, &QTimer::timeout, this, [this] { checkHolders(nullptr); });
    }

    void checkHolders(QObject *except)
    {
        for (const QPointer<Picture> &picture : QList(m_holding)) {
            if (picture && picture != except)
                picture->checkPointerLeft();
        }
    }

    QList<QPointer<Picture>> m_holding;
    QTimer m_look;
};

} // namespace

Picture::Picture(QWidget *parent, const QImage &image)
    : QWidget(parent)
{
    setImage(image);
}

Picture::~Picture()
{
    if (m_pointerInside)
        PointerCrossings::instance().remove(this);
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

bool Picture::pointerIsOver() const
{
    // By geometry alone: which window the server finds under the pointer lags
    // behind a shape that has just changed.
    return isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
}

void Picture::setPointerInside(bool inside)
{
    m_pointerInside = inside;
    if (inside)
        PointerCrossings::instance().add(this);
    else
        PointerCrossings::instance().remove(this);
}

void Picture::checkPointerLeft()
{
    if (!m_pointerInside || pointerIsOver())
        return;
    setPointerInside(false);
    emit mouseLeft();
}

void setArtworkScaling(QPainter &painter)
{
    const qreal ratio = painter.device()->devicePixelRatio();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, ratio != std::floor(ratio));
}

void Picture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    setArtworkScaling(painter);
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
    // Qt makes up an enter for a widget shown where it last saw the pointer,
    // which may be long gone: only a pointer really there counts.
    if (!pointerIsOver())
        return;
    setPointerInside(true);
    emit mouseEntered();
}

void Picture::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_pointerInside)
        return;
    setPointerInside(false);
    emit mouseLeft();
}

void Picture::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window's shape follows first: whether the pointer is over the picture
    // depends on it.
    emit visibilityChanged();
    // Shown under a pointer that does not move: it holds the pointer all the same.
    if (pointerIsOver())
        setPointerInside(true);
}

void Picture::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit visibilityChanged();
}

Picture *makePicture(QWidget *parent, const QString &resource, QPoint position, bool shown)
{
    auto *picture = new Picture(parent, QImage(resource));
    picture->move(position);
    picture->setVisible(shown);
    return picture;
}

void connectHoverPair(Picture *plain, Picture *highlighted)
{
    QObject::connect(plain, &Picture::mouseEntered, highlighted, [plain, highlighted] {
        plain->hide();
        highlighted->show();
    });
    QObject::connect(highlighted, &Picture::mouseLeft, plain, [plain, highlighted] {
        plain->show();
        highlighted->hide();
    });
}

} // namespace korvane
