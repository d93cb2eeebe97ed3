#include "kelvane/app/shell/scene_graph_choice.h"

#include <array>
#include <cstdlib>
#include <optional>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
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

bool offersDirectRendering(const std::vector<std::string>& xExtensions) {
  constexpr std::array<std::string_view, 4> kDirect = {"DRI3", "DRI2", "XFree86-DRI", "NV-GLX"};
  for (const std::string& extension : xExtensions) {
    for (std::string_view direct : kDirect) {
      if (extension == direct) return true;
    }
  }
  return false;
}

namespace {

// The extensions of the X server the application is connected to; none off X or when the
// server does not answer.
std::optional<std::vector<std::string>> xServerExtensions() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return std::nullopt;
  xcb_list_extensions_reply_t* reply = xcb_list_extensions_reply(connection, xcb_list_extensions(connection), nullptr);
  if (!reply) return std::nullopt;
  std::vector<std::string> names;
  for (xcb_str_iterator_t it = xcb_list_extensions_names_iterator(reply); it.rem > 0; xcb_str_next(&it))
    names.emplace_back(xcb_str_name(it.data), size_t(xcb_str_name_length(it.data)));
  std::free(reply);
  return names;
}

}  // namespace

SceneGraphChoice chooseSceneGraph() {
  SceneGraphChoice choice;
  // Before the platform is asked whether it has OpenGL: on X, that loads Qt's GLX
  // integration and starts GLX.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    const auto extensions = xServerExtensions();
    if (extensions && !offersDirectRendering(*extensions)) {
      choice.software = true;
      choice.noDirectRendering = true;
      QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
      return choice;
    }
  }
  QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
  if (!platform || !platform->hasCapability(QPlatformIntegration::OpenGL)) return {};
  QOpenGLContext context;
  if (!context.create()) return {};
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
  const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  choice.glRenderer = QString::fromLatin1(renderer ? renderer : "");
  context.doneCurrent();
  choice.software = isSoftwareRasterizer(choice.glRenderer.toStdString());
  if (choice.software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return choice;
}
