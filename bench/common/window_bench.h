#pragma once
// What the window benchmarks share: CPU time of a clock (the process's or the calling
// thread's), and a pilot's tap on the flight screen's inset, which swaps the views.

#include <ctime>

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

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
