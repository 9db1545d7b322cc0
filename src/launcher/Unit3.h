#pragma once

#include "ui/formreference.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

// The launcher's backdrop: the launcher picture with its per-pixel alpha,
// behind the launcher window, with holes where the page and the buttons are.
// The whole picture is the handle for dragging the launcher.
class TForm3 : public QWidget
{
    Q_OBJECT

public:
    TForm3();

    // Replaces the whole content, given with its pixels whose alpha is above 0,
    // and puts the window on the given geometry.
    void updateContent(const QImage &backdrop, const QRegion &visiblePixels, const QRect &geometry);
    // Sets the window's region; only the picture's visible pixels inside it
    // are shown and take presses.
    void setRegion(const QRegion &region);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyShape();

    korvane::FormReference<TForm3> m_reference;
    QImage m_backdrop;
    QRegion m_visiblePixels;
    QRegion m_region;
};

extern TForm3 *Form3;
