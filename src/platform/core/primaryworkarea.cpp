#include "primaryworkarea.h"

namespace korvane::platform {
namespace {

qint64 area(const QRect &rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

} // namespace

QRect primaryMonitor(const DesktopLayout &layout)
{
    if (layout.primary >= 0 && layout.primary < layout.monitors.size())
        return layout.monitors.at(layout.primary);
    if (!layout.monitors.isEmpty())
        return layout.monitors.first();
    return layout.screen;
}

QRect primaryWorkArea(const DesktopLayout &layout)
{
    const QRect monitor = primaryMonitor(layout);
    QRect best;
    for (const QRect &candidate : layout.monitorWorkAreas) {
        const QRect onMonitor = candidate.intersected(monitor);
        if (area(onMonitor) > area(best))
            best = onMonitor;
    }
    if (!best.isEmpty())
        return best;
    const QRect cut = layout.workArea.intersected(monitor);
    return cut.isEmpty() ? monitor : cut;
}

} // namespace korvane::platform
