#include "browser/core/softwarerenderer.h"

#include <gtest/gtest.h>

namespace {

TEST(SoftwareRenderer, TellsProcessorRasterizersFromGpus)
{
    const struct
    {
        const char *renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Google SwiftShader", true},
        {"", true},
        {"   ", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Intel(R) UHD Graphics)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(korvane::isSoftwareRenderer(c.renderer), c.software) << '"' << c.renderer << '"';
}

} // namespace
