#pragma once

#include "launcherlayout.h"

#include <QImage>
#include <QRect>
#include <QRegion>

namespace korvane::launcher {

// The backdrop: a fully transparent premultiplied ARGB32 image of the
// launcher's size with the picture drawn source-over at (0, 0) at its own size,
// clipped when larger, leaving a transparent margin when smaller.
QImage buildBackdrop(const QImage &picture);

// The backdrop window's region: the full rectangle exclusive-or'ed in turn with
// the browser rectangle and the ellipses inscribed in the minimise and close
// buttons, so each cuts a hole and an overlap cut twice comes back.
QRegion backdropRegion(const QRect &browser, const QRect &minimizeButton, const QRect &closeButton);

// The pixels of the image whose alpha is above 0, offset by the given point.
QRegion visiblePixels(const QImage &image, const QPoint &offset = {});

} // namespace korvane::launcher
