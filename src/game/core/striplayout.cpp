#include "striplayout.h"

namespace korvane::game {

StripLayout layoutStrip(
    int clientWidth, int clientHeight, int stripHeight, const StripWidths &widths)
{
    const int w = clientWidth;
    StripLayout layout;
    layout.stripWidth = w;
    layout.wsStateBGLeft = w - widths.wsStateBG;
    // The window buttons, right to left with a pixel between them.
    layout.closeLeft = w - WindowButtonWidth;
    layout.normalLeft = w - 2 * WindowButtonWidth - 1;
    layout.minLeft = w - 3 * WindowButtonWidth - 2;
    // The command row, packed right to left up to the window buttons' background.
    int x = layout.wsStateBGLeft;
    x -= widths.fs;
    layout.fsLeft = x;
    x -= widths.bossKey;
    layout.bossKeyLeft = x;
    x -= widths.clearCache;
    layout.clearCacheLeft = x;
    x -= widths.refresh;
    layout.refreshLeft = x;
    x -= widths.xuanfu;
    layout.xuanfuLeft = x;
    layout.browser = QRect(0, stripHeight, w, clientHeight - stripHeight);
    return layout;
}

} // namespace korvane::game
