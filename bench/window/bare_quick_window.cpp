// The floor for the station's start-up: a bare Qt Quick window from QML, of the station's
// size and colour, drawn by the renderer the station would choose on this display
// (scene_graph_choice.h: the software renderer where OpenGL could only be a software
// rasteriser), that ends as soon as it has swapped its first frame. startup_time.py
// --bare times it from process start to its exit. With --stay it stays open, for
// quiet_station.py to read what a still bare window costs, and writes "shown" on its
// standard output once its first frame is swapped (startup_time.py --mapped reads the
// process at that moment).
#include <cstdio>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "kelvane/app/shell/scene_graph_choice.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  (void)chooseSceneGraph();
  QQmlApplicationEngine engine;
  engine.loadData("import QtQuick\nWindow { visible: true; width: 1280; height: 800; color: \"#0E0E0E\" }");
  auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return 1;
  if (app.arguments().contains(QStringLiteral("--stay"))) {
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
      static bool told = false;
      if (told) return;
      told = true;
      std::fputs("shown\n", stdout);
      std::fflush(stdout);
    }, Qt::QueuedConnection);
    return app.exec();
  }
  QObject::connect(window, &QQuickWindow::frameSwapped, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  return app.exec();
}
