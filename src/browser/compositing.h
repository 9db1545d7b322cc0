#pragma once

namespace korvane {

// Picks how the pages are composited, before the first page exists. Where
// OpenGL only runs on the processor (a virtual display, a machine without a
// driver), the engine's software compositor is far cheaper than pushing
// every frame through a software GL; with a real GPU the pages keep it, and
// games their accelerated canvas.
void chooseCompositing();

} // namespace korvane
