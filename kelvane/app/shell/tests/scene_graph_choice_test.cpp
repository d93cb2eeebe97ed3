// Which OpenGL renderers count as a software rasteriser, by the strings the drivers give
// as GL_RENDERER.
#include <gtest/gtest.h>

#include "kelvane/app/shell/scene_graph_choice.h"

namespace {

struct RendererCase {
  const char* renderer;
  bool software;
};

class SoftwareRasterizer : public ::testing::TestWithParam<RendererCase> {};

TEST_P(SoftwareRasterizer, ToldByTheDriverName) {
  EXPECT_EQ(isSoftwareRasterizer(GetParam().renderer), GetParam().software) << GetParam().renderer;
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, SoftwareRasterizer,
    ::testing::Values(
        RendererCase{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        RendererCase{"softpipe", true},
        RendererCase{"Software Rasterizer", true},
        RendererCase{"Gallium 0.4 on SWR", true},
        RendererCase{"GDI Generic", true},
        // GPU drivers, some of which name LLVM as their shader compiler.
        RendererCase{"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        RendererCase{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        RendererCase{"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
        RendererCase{"SVGA3D; build: RELEASE;  LLVM;", false},
        RendererCase{"virgl (Mesa Intel(R) UHD Graphics 620)", false},
        RendererCase{"", false}));

}  // namespace
