#pragma once

#include "striplayout.h"

#include <QRect>

namespace korvane::game {

inline constexpr QSize NormalSize(1000, 700);

// The game window's two independent size states: whether the title strip
// shows, and whether the window fills the work area or has its normal size.
struct WindowSizes
{
    QRect geometry;
    int stripHeight = StripHeight;
    // Which way the next normal-size click goes: true restores the normal size.
    bool WorkAreaFilled = true;
    // Where the normal-size window is put back.
    int NormalLeft = 0;
    int NormalTop = 0;
    // The page's own full screen lies over these states without changing
    // them: the window covers the screen with no strip, and gets back what
    // the states say when the page lets go.
    bool pageFullScreen = false;
};

// The state at construction: normal size, centred on a rectangle of the work
// area's size placed at the primary monitor's origin (the work area's own
// corner is not added), halves truncated toward zero. With one monitor the
// origin is the screen's (0, 0).
WindowSizes initialSizes(const QRect &workArea, QPoint monitorOrigin = QPoint());

// The page took the screen or gave it back.
void setPageFullScreen(WindowSizes &sizes, bool on);
// The strip's height as shown: none while the page holds the screen.
int shownStripHeight(const WindowSizes &sizes);

// Each command below first ends the page's full screen, then acts on the
// states the player had before it, so the strip and the saved position never
// take the full screen's for their own.

// Saves the current position and gives the window the work area.
void fillWorkArea(WindowSizes &sizes, const QRect &workArea);
// Hides the strip and fills the work area; WorkAreaFilled stays as it was.
void fullScreenClick(WindowSizes &sizes, const QRect &workArea);
// Hides the strip and fills the work area, or shows the strip in place.
void toggleStrip(WindowSizes &sizes, const QRect &workArea);
// Restores the normal size at the saved place, or fills the work area.
void normalSizeClick(WindowSizes &sizes, const QRect &workArea);

} // namespace korvane::game
