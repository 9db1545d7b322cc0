#pragma once

#include <QRect>

namespace korvane::game {

inline constexpr int StripHeight = 30;
inline constexpr int WindowButtonWidth = 28;

// Widths of the strip's pictures, as loaded.
struct StripWidths
{
    int wsStateBG = 92;
    int fs = 59;
    int bossKey = 97;
    int clearCache = 78;
    int refresh = 78;
    int xuanfu = 59;
};

// Where the strip's controls and the page go for a client width W, height H
// and strip height S. Each highlighted twin takes its plain picture's left.
struct StripLayout
{
    int stripWidth = 0;
    int wsStateBGLeft = 0;
    int closeLeft = 0;
    int normalLeft = 0;
    int minLeft = 0;
    int fsLeft = 0;
    int bossKeyLeft = 0;
    int clearCacheLeft = 0;
    int refreshLeft = 0;
    int xuanfuLeft = 0;
    QRect browser;
};

StripLayout layoutStrip(
    int clientWidth, int clientHeight, int stripHeight, const StripWidths &widths);

} // namespace korvane::game
