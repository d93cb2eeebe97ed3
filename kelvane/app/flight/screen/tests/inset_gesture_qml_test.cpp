// The flight screen's inset over the real station: a tap on it swaps the main view and
// the inset; a press that moves past the drag distance before its release is no tap, and
// leaves both where they are (a pilot's drag begun or ended on the inset). Any QML or Qt
// warning fails the test.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QtTest/QTest>

#include "testkit/station/flight_station.h"

using namespace smtest;

namespace {

struct InsetGesture {
  const char* name;
  bool mapIsMain;  // the map fills the window and the video is the inset, else the other way
  int moveByPx;    // how far the press moves before its release, right and down alike
  bool swaps;
};
void PrintTo(const InsetGesture& g, std::ostream* os) { *os << g.name; }

class InsetGestures : public ::testing::TestWithParam<InsetGesture> {
 protected:
  InsetGestures() : fs(FlightStationOptions::withoutAircraft()) {}
  void SetUp() override {
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
  }
  FlightStation fs;
};

TEST_P(InsetGestures, OnlyATapSwapsTheViews) {
  const InsetGesture& g = GetParam();
  QQuickWindow* window = fs.window->window();
  const QPoint from(100, 700);
  // What fills the window: the item the main view's loader holds.
  auto mainIs = [&] {
    QObject* shown = qvariant_cast<QObject*>(fs.item("mainView")->property("item"));
    return shown ? shown->objectName().toStdString() : std::string("nothing");
  };
  if (g.mapIsMain) QTest::mouseClick(window, Qt::LeftButton, {}, from);
  const std::string before = g.mapIsMain ? "mainMap" : "videoView";
  ASSERT_EQ(mainIs(), before);
  QTest::mousePress(window, Qt::LeftButton, {}, from);
  for (int step = 1; step <= 4; ++step) QTest::mouseMove(window, from + QPoint(g.moveByPx, g.moveByPx) * step / 4);
  QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(g.moveByPx, g.moveByPx));
  EXPECT_EQ(mainIs(), g.swaps == g.mapIsMain ? "videoView" : "mainMap");
}

// The drag distance is the platform's (10 px here).
INSTANTIATE_TEST_SUITE_P(
    Presses, InsetGestures,
    ::testing::Values(InsetGesture{"stillOnTheMapInset", false, 0, true},
                      InsetGesture{"withinTheDragDistanceOnTheVideoInset", true, 3, true},
                      InsetGesture{"draggedAcrossTheMapInset", false, 60, false},
                      InsetGesture{"draggedAcrossTheVideoInset", true, 60, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
