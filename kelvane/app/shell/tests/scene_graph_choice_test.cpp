// Which OpenGL renderers count as a software rasteriser, by the strings the drivers give
// as GL_RENDERER, and which X servers can give OpenGL a GPU at all, by their extensions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

namespace {

struct ServerCase {
  const char* server;
  std::vector<std::string> extensions;
  bool direct;
};

class DirectRendering : public ::testing::TestWithParam<ServerCase> {};

TEST_P(DirectRendering, ToldByTheXServersExtensions) {
  EXPECT_EQ(offersDirectRendering(GetParam().extensions), GetParam().direct) << GetParam().server;
}

// The lists as the servers give them, cut to what tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Servers, DirectRendering,
    ::testing::Values(
        ServerCase{"Xvfb", {"BIG-REQUESTS", "Composite", "GLX", "MIT-SHM", "Present", "RANDR", "RENDER", "XFIXES"}, false},
        ServerCase{"Xvnc", {"BIG-REQUESTS", "GLX", "MIT-SHM", "RANDR", "RENDER", "VNC-EXTENSION"}, false},
        ServerCase{"no GLX at all", {"BIG-REQUESTS", "RANDR", "RENDER"}, false},
        ServerCase{"a name that only contains one", {"XDRI3", "DRI3-EXT", "NV-CONTROL"}, false},
        ServerCase{"Xorg with Mesa's GPU drivers", {"DRI2", "DRI3", "GLX", "Present", "RANDR"}, true},
        ServerCase{"Xwayland with glamor", {"DRI3", "GLX", "Present", "XWAYLAND"}, true},
        ServerCase{"Xorg with DRI2 only", {"DRI2", "GLX", "RANDR"}, true},
        ServerCase{"an old DRI1 driver", {"GLX", "XFree86-DRI"}, true},
        ServerCase{"NVIDIA's own driver", {"GLX", "NV-CONTROL", "NV-GLX", "RANDR"}, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
