#pragma once
// Which renderer draws the station window.
//
// Where the platform's OpenGL is itself a software rasteriser (Mesa's llvmpipe or
// softpipe: a virtual X screen, a machine without a GPU driver), every shader the first
// frame needs is compiled on the CPU before that frame shows, and again on every fresh
// home folder (the compiled shaders are cached there). Qt Quick's software renderer
// draws the same screen with no shader at all (the screens support it: the video is
// painted by our own item from the player's picture feed there, with no media backend,
// the map's layers draw with QPainter), so on such a
// platform it draws the window. With a GPU, or without OpenGL, Qt's own choice stands.

#include <string_view>

#include <QString>

// The renderer string (GL_RENDERER) names a software rasteriser.
bool isSoftwareRasterizer(std::string_view glRenderer);

struct SceneGraphChoice {
  QString glRenderer;     // empty when the platform has no OpenGL
  bool software = false;  // Qt Quick's software renderer draws the windows
};

// Asks the platform's OpenGL for its renderer (one short-lived offscreen context) and,
// when it is a software rasteriser, makes Qt Quick's software renderer the one of every
// window made from here on. Call with the application made and before the first window.
SceneGraphChoice chooseSceneGraph();
