#pragma once

#include <string_view>

namespace korvane {

// True when an OpenGL renderer string names a rasterizer that runs on the
// processor (Mesa's llvmpipe, softpipe and swrast, SwiftShader),
// or names none at all.
bool isSoftwareRenderer(std::string_view glRenderer);

} // namespace korvane
