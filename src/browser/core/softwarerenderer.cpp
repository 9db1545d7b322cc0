#include "softwarerenderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace korvane {

bool isSoftwareRenderer(std::string_view glRenderer)
{
    static constexpr std::array<std::string_view, 5> SoftwareNames {
        "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"};
    std::string lower(glRenderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find_first_not_of(" \t") == std::string::npos)
        return true;
    return std::any_of(SoftwareNames.begin(), SoftwareNames.end(),
        [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

} // namespace korvane
