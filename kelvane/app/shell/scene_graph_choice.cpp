#include "kelvane/app/shell/scene_graph_choice.h"

#include <array>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <qpa/qplatformintegration.h>
#include <private/qguiapplication_p.h>

bool isSoftwareRasterizer(std::string_view glRenderer) {
  // Mesa's CPU drivers and Windows' own OpenGL 1.1 fallback. A GPU driver may name LLVM
  // too (radeonsi's "…, LLVM 15.0.6, DRM …"), so LLVM alone says nothing.
  constexpr std::array<std::string_view, 5> kSoftware = {"llvmpipe", "softpipe", "Software Rasterizer", "SWR",
                                                         "GDI Generic"};
  for (std::string_view name : kSoftware) {
    if (glRenderer.find(name) != std::string_view::npos) return true;
  }
  return false;
}

SceneGraphChoice chooseSceneGraph() {
  QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
  if (!platform || !platform->hasCapability(QPlatformIntegration::OpenGL)) return {};
  QOpenGLContext context;
  if (!context.create()) return {};
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
  const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  SceneGraphChoice choice;
  choice.glRenderer = QString::fromLatin1(renderer ? renderer : "");
  context.doneCurrent();
  choice.software = isSoftwareRasterizer(choice.glRenderer.toStdString());
  if (choice.software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return choice;
}
