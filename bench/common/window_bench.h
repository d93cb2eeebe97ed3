#pragma once
// What the window benchmarks share: CPU time of a clock (the process's or the calling
// thread's), a pilot's tap on the flight screen's inset, which swaps the views, and the
// benchmarks' run in one application (offscreen, or the platform named).

#include <ctime>

#include <benchmark/benchmark.h>
#include <QGuiApplication>

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "kelvane/app/shell/scene_graph_choice.h"
#include "testkit/station/flight_station.h"

inline double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline void tapInset(FlightStation& fs) {
  QQuickItem* inset = fs.item("inset");
  if (!inset) return;
  QTest::mouseClick(fs.window->window(), Qt::LeftButton, {},
                    inset->mapToScene(QPointF(inset->width() / 2, inset->height() / 2)).toPoint());
}

// Runs the registered benchmarks in one application, offscreen unless QT_QPA_PLATFORM
// names another platform (QT_QPA_PLATFORM=xcb DISPLAY=:N: a virtual X screen), with the
// renderer the station picks there; `release` then destroys what they made (the
// station), before the application goes.
template <typename Release>
int runWindowBenchmarks(int argc, char** argv, Release release) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  chooseSceneGraph();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  release();
  return 0;
}
