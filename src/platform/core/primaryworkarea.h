#pragma once

#include <QList>
#include <QRect>

namespace korvane::platform {

// What the desktop publishes about its monitors, all in one coordinate space
// (the X screen's device pixels).
struct DesktopLayout
{
    QList<QRect> monitors; // empty when the desktop names none
    int primary = -1; // index into monitors; -1 when none is marked primary
    QRect screen; // the whole X screen
    QRect workArea; // _NET_WORKAREA of the current desktop; null when not published
    // Per-monitor work areas (_GTK_WORKAREAS_D<desktop>), where the window
    // manager publishes them; empty otherwise.
    QList<QRect> monitorWorkAreas;
};

// The primary monitor: the one marked primary, else the first, else the
// whole screen.
QRect primaryMonitor(const DesktopLayout &layout);

// The desktop work area of the primary monitor: the per-monitor work area
// that lies on it, else _NET_WORKAREA (which spans every monitor) cut to it,
// else the monitor itself.
QRect primaryWorkArea(const DesktopLayout &layout);

} // namespace korvane::platform
