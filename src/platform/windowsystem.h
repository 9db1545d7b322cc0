#pragma once

#include <QRect>
#include <QRegion>

class QWidget;

namespace korvane::platform {

// The window-system calls that Qt does not offer. Each top-level widget passed
// in must already have its native window (winId()).
class WindowSystem
{
public:
    virtual ~WindowSystem() = default;

    // Sets the window's visible and clickable areas, in logical pixels of the
    // window. Unlike QWidget::setMask, an empty region really empties the shape.
    virtual void setShapes(QWidget *window, const QRegion &bounding, const QRegion &input) = 0;

    // Keeps the window out of the task bar; call before every show.
    virtual void setSkipTaskbar(QWidget *window) = 0;

    // The primary monitor's part of the desktop work area (the monitor less
    // the task bar and other docks), in logical pixels.
    virtual QRect primaryWorkArea() = 0;

    // The primary monitor's geometry, in logical pixels.
    virtual QRect primaryMonitor() = 0;
};

// The window system of this session: the X11 one under X, else a do-nothing twin.
WindowSystem &windowSystem();

} // namespace korvane::platform
