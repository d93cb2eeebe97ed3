#pragma once
// Which renderer draws the station window.
//
// Where the platform's OpenGL is itself a software rasteriser (Mesa's llvmpipe or
// softpipe: a virtual X screen, a machine without a GPU driver), every shader the first
// frame needs is compiled on the CPU before that frame shows, and again on every fresh
// home folder (the compiled shaders are cached there). Qt Quick's software renderer
// draws the same screen with no shader at all (the screens support it: the video is
// painted by our own item from the player's picture feed there, with no media backend,
// the map's layers draw with QPainter), so on such a platform it draws the window. With
// a GPU, or without OpenGL, Qt's own choice stands.
//
// Asking OpenGL which rasteriser it is loads the whole OpenGL stack: the GLX vendor
// library, Mesa's driver loader, LLVM (over 100 MB), the GPU drivers' libraries, and
// threads of their own that stay. So it is asked only where the answer can be a GPU. On
// X the server says beforehand whether OpenGL can reach one: only through direct
// rendering, which an X server offers by one of its extensions (DRI3 or DRI2 for Mesa's
// GPU drivers, XFree86-DRI for the oldest ones, NV-GLX for NVIDIA's own driver). An X
// server with none of them (Xvfb, Xvnc, a remote display) leaves OpenGL nothing but a
// software rasteriser: the software renderer is chosen there without loading OpenGL at
// all. Elsewhere (an X server that offers direct rendering, another platform) OpenGL is
// asked as before, and a GPU it names draws the window.

#include <string>
#include <string_view>
#include <vector>

#include <QString>

// The renderer string (GL_RENDERER) names a software rasteriser.
bool isSoftwareRasterizer(std::string_view glRenderer);

// The X server's extensions (their names as the server lists them) include one that
// gives OpenGL direct rendering, the only way to a GPU on X.
bool offersDirectRendering(const std::vector<std::string>& xExtensions);

struct SceneGraphChoice {
  QString glRenderer;     // empty when OpenGL was not asked or the platform has none
  bool software = false;  // Qt Quick's software renderer draws the windows
  // The X server offers no direct rendering: the software renderer was chosen without
  // asking OpenGL.
  bool noDirectRendering = false;
};

// Decides as above and, for the software renderer, makes it the one of every window
// made from here on. Call with the application made and before the first window. A
// program of its own that must draw as the station does (the start-up benchmark's bare
// window) calls it the same way.
SceneGraphChoice chooseSceneGraph();
