// DragHandleArea in a window on the offscreen platform: the mouse's and the touch
// screen's presses, moves and releases as the window delivers them, against the
// platform's start-drag distance. Any Qt warning fails the test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QPointingDevice>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest/QTest>

#include "kelvane/app/map/map_area/drag_handle_area.h"
#include "testkit/station/qml_warning_trap.h"

namespace {

using maparea::DragHandleArea;

enum class Pointer { mouse, touch };

int dragDistance() { return QGuiApplication::styleHints()->startDragDistance(); }

// A 30 x 30 handle at (50, 50) in a 200 x 200 window; the pointer goes down at its centre.
class DragHandleInAWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(200, 200);
    area = new DragHandleArea(window.contentItem());
    area->setPosition({50, 50});
    area->setSize({30, 30});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // One device for the whole run, as the other window tests keep theirs: the device is
    // the caller's, and deleting it while Qt still lists it is not safe, so one made per
    // test would be one leak per test.
    static QPointingDevice* const device = QTest::createTouchDevice();
    touchscreen = device;
  }

  void press(Pointer p, QPoint at) {
    if (p == Pointer::mouse) QTest::mousePress(&window, Qt::LeftButton, {}, at);
    else QTest::touchEvent(&window, touchscreen).press(0, at, &window);
  }
  void move(Pointer p, QPoint to) {
    if (p == Pointer::mouse) {
      QTest::mouseMove(&window, to);
      return;
    }
    // The window holds a touch's moves back until its next frame, keeping the newest.
    QTest::touchEvent(&window, touchscreen).move(0, to, &window);
    QSignalSpy frame(&window, &QQuickWindow::afterAnimating);
    window.update();
    ASSERT_TRUE(frame.wait(2000));
  }
  void release(Pointer p, QPoint at) {
    if (p == Pointer::mouse) QTest::mouseRelease(&window, Qt::LeftButton, {}, at);
    else QTest::touchEvent(&window, touchscreen).release(0, at, &window);
  }

  QmlWarningTrap trap;
  QQuickWindow window;
  DragHandleArea* area = nullptr;  // owned by the window's content item
  QPointingDevice* touchscreen = nullptr;
  const QPoint centre{65, 65};
};

struct Gesture {
  const char* name;
  // The pointer's offsets from the press point, move by move; it is released at the last.
  std::vector<QPoint> moves;
  std::vector<QPointF> reported;  // the moved(dx, dy) reports, in order
  bool tap;
};

// Offsets from the start-drag distance d, in whole pixels.
std::vector<Gesture> gestures(int d) {
  const double e = d;  // the same distance as reported, in scene pixels
  return {
      {"no move at all", {}, {}, true},
      {"below the distance along x", {{d - 1, 0}}, {}, true},
      {"below the distance along y, upwards", {{0, -(d - 1)}}, {}, true},
      {"below it along both axes at once", {{d - 1, d - 1}}, {}, true},
      {"at the distance along x", {{d, 0}}, {{e, 0}}, false},
      {"at the distance along y, upwards", {{0, -d}}, {{0, -e}}, false},
      {"above the distance", {{d + 3, 1}}, {{e + 3, 1}}, false},
      {"a wobble below the distance and back", {{d - 1, 0}, {-(d - 1), 1}, {0, 0}}, {}, true},
      {"past the distance and back to the press point", {{d, 0}, {0, 0}}, {{e, 0}, {-e, 0}}, false},
      {"a drag reports each step since the last report", {{d + 2, 0}, {d + 2, 5}, {d + 12, 5}},
       {{e + 2, 0}, {0, 5}, {10, 0}}, false},
  };
}

TEST_F(DragHandleInAWindow, TellsADragFromATapAtThePlatformsDistance) {
  ASSERT_GT(dragDistance(), 1);
  for (Pointer pointer : {Pointer::mouse, Pointer::touch}) {
    for (const Gesture& g : gestures(dragDistance())) {
      SCOPED_TRACE(std::string(pointer == Pointer::mouse ? "mouse: " : "touch: ") + g.name);
      QSignalSpy held(area, &DragHandleArea::heldChanged);
      QSignalSpy moved(area, &DragHandleArea::moved);
      QSignalSpy tapped(area, &DragHandleArea::tapped);
      press(pointer, centre);
      ASSERT_TRUE(area->held());
      for (QPoint offset : g.moves) move(pointer, centre + offset);
      EXPECT_TRUE(area->held());
      EXPECT_EQ(tapped.count(), 0) << "a tap before the release";
      release(pointer, centre + (g.moves.empty() ? QPoint() : g.moves.back()));
      EXPECT_FALSE(area->held());
      EXPECT_EQ(held.count(), 2);
      std::vector<QPointF> reported;
      for (const QList<QVariant>& m : moved) reported.emplace_back(m.at(0).toDouble(), m.at(1).toDouble());
      EXPECT_EQ(reported, g.reported);
      EXPECT_EQ(tapped.count(), g.tap ? 1 : 0);
      QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 10);  // no double tap next
    }
  }
}

// The tap follows the end of the hold: what a hold stopped is back on when the tap acts.
TEST_F(DragHandleInAWindow, ATapComesAfterTheHoldHasEnded) {
  std::vector<bool> heldAtTap;
  QObject::connect(area, &DragHandleArea::tapped, [&] { heldAtTap.push_back(area->held()); });
  QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
  EXPECT_EQ(heldAtTap, std::vector<bool>{false});
}

// A press taken away ends the hold without a tap, and its release does nothing more.
TEST_F(DragHandleInAWindow, APressTakenAwayIsNeitherATapNorADrag) {
  struct Case {
    const char* name;
    void (*takeAway)(DragHandleArea*);
  };
  const Case cases[] = {
      {"the grab taken", [](DragHandleArea* a) { a->ungrabMouse(); }},
      {"the handle hidden", [](DragHandleArea* a) { a->setVisible(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    area->setVisible(true);
    QSignalSpy held(area, &DragHandleArea::heldChanged);
    QSignalSpy moved(area, &DragHandleArea::moved);
    QSignalSpy tapped(area, &DragHandleArea::tapped);
    QTest::mousePress(&window, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(area->held());
    c.takeAway(area);
    EXPECT_FALSE(area->held());
    EXPECT_EQ(held.count(), 2);
    QTest::mouseMove(&window, centre + QPoint(dragDistance() + 5, 0));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, centre + QPoint(dragDistance() + 5, 0));
    EXPECT_EQ(held.count(), 2);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(tapped.count(), 0);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 10);
  }
}

// Only the left button holds the handle.
TEST_F(DragHandleInAWindow, TheRightButtonIsNotAPress) {
  QSignalSpy held(area, &DragHandleArea::heldChanged);
  QSignalSpy tapped(area, &DragHandleArea::tapped);
  QTest::mouseClick(&window, Qt::RightButton, {}, centre);
  EXPECT_EQ(held.count(), 0);
  EXPECT_EQ(tapped.count(), 0);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
