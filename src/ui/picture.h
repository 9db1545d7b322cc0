#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

class QPainter;

namespace korvane {

// A picture control: shows an image with its alpha at the image's own size and
// reports clicks, presses and the pointer entering and leaving it.
class Picture : public QWidget
{
    Q_OBJECT

public:
    explicit Picture(QWidget *parent, const QImage &image = {});
    ~Picture() override;

    const QImage &image() const { return m_image; }
    // Takes the picture and its size.
    void setImage(const QImage &image);
    // Paints the picture stretched over the control instead of at its own size.
    void setStretch(bool stretch);

    // Emits mouseLeft when the pointer is no longer over the picture although
    // Qt did not say so.
    void checkPointerLeft();

signals:
    void clicked();
    void pressed(Qt::MouseButton button);
    void mouseEntered();
    void mouseLeft();
    // The control was shown or hidden.
    void visibilityChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool pointerIsOver() const;
    void setPointerInside(bool inside);

    QImage m_image;
    bool m_stretch = false;
    bool m_pointerInside = false;
};

// A picture from a resource at a position, shown or hidden.
Picture *makePicture(QWidget *parent, const QString &resource, QPoint position, bool shown);

// A button drawn as two pictures in one place: the pointer entering the plain
// one shows the highlighted one instead, and leaving the highlighted one
// shows the plain one again.
void connectHoverPair(Picture *plain, Picture *highlighted);

// Artwork is drawn at its size times the screen's ratio of device to logical
// pixels: smoothly where the ratio is not whole, pixel for pixel where it is.
void setArtworkScaling(QPainter &painter);

} // namespace korvane
