#include "windowsizes.h"

#include "striplayout.h"

namespace korvane::game {

WindowSizes initialSizes(const QRect &workArea, QPoint monitorOrigin)
{
    WindowSizes sizes;
    sizes.WorkAreaFilled = true;
    // Integer division truncates toward zero, as the position always has.
    sizes.NormalLeft = monitorOrigin.x() + workArea.width() / 2 - NormalSize.width() / 2;
    sizes.NormalTop = monitorOrigin.y() + workArea.height() / 2 - NormalSize.height() / 2;
    sizes.geometry = QRect(QPoint(sizes.NormalLeft, sizes.NormalTop), NormalSize);
    return sizes;
}

void setPageFullScreen(WindowSizes &sizes, bool on)
{
    sizes.pageFullScreen = on;
}

int shownStripHeight(const WindowSizes &sizes)
{
    return sizes.pageFullScreen ? 0 : sizes.stripHeight;
}

void fillWorkArea(WindowSizes &sizes, const QRect &workArea)
{
    sizes.pageFullScreen = false;
    sizes.NormalLeft = sizes.geometry.left();
    sizes.NormalTop = sizes.geometry.top();
    sizes.geometry = workArea;
}

void fullScreenClick(WindowSizes &sizes, const QRect &workArea)
{
    sizes.pageFullScreen = false;
    sizes.stripHeight = 0;
    fillWorkArea(sizes, workArea);
}

void toggleStrip(WindowSizes &sizes, const QRect &workArea)
{
    sizes.pageFullScreen = false;
    if (sizes.stripHeight != 0) {
        sizes.stripHeight = 0;
        fillWorkArea(sizes, workArea);
        sizes.WorkAreaFilled = true;
    } else {
        sizes.stripHeight = StripHeight;
    }
}

void normalSizeClick(WindowSizes &sizes, const QRect &workArea)
{
    sizes.pageFullScreen = false;
    if (sizes.WorkAreaFilled)
        sizes.geometry = QRect(QPoint(sizes.NormalLeft, sizes.NormalTop), NormalSize);
    else
        fillWorkArea(sizes, workArea);
    sizes.WorkAreaFilled = !sizes.WorkAreaFilled;
}

} // namespace korvane::game
