// What a press lands on, over the rendered flight screen: once the aircraft reports itself
// armed, F takes ARM's place in the column, under a pointer that may still be busy with
// ARM. The mouse events go to the window as the window system hands them over, each with
// its own time stamp, so that Qt itself makes the double-click of two quick presses.
#include "kelvane/app/flight/controls/tests/controls_station_fixture.h"

#include "kelvane/app/flight/controls/flight_controls_rules.h"

#include <qpa/qwindowsysteminterface.h>

namespace {

class PressTarget : public FlightControlsOnTheStation {
 protected:
  // One mouse event from the window system, `atMs` after the first of the test.
  void mouse(QEvent::Type type, QPoint at, int atMs) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    qt_handleMouseEvent(window(), at, window()->mapToGlobal(at), held, Qt::LeftButton, type, {}, _startMs + atMs);
    QCoreApplication::processEvents();
  }
  // The aircraft reports itself armed in manual position mode: F replaces ARM.
  void aircraftArms() {
    VehicleStatus s;
    s.flags.set(VehicleStatusFlags::armed);
    s.current_mode = flightcontrols::kModeManualPosition;
    fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, s));
    ASSERT_TRUE(fs.advanceUntil([&] { return fs.item("followButton")->isVisible(); }));
    ASSERT_FALSE(fs.item("armButton")->isVisible());
    ASSERT_TRUE(fs.window->settle());
  }
  int modeSwitches() const {
    int n = 0;
    for (const SystemCommand& c : commands()) n += c.cmd == SystemCommandType::set_mode ? 1 : 0;
    return n;
  }
  void SetUp() override {
    FlightControlsOnTheStation::SetUp();
    // Well after every event QTest sent before, so that no earlier press pairs with ours.
    QTest::lastMouseTimestamp += 10'000;
    _startMs = QTest::lastMouseTimestamp;
  }
  void TearDown() override { QTest::lastMouseTimestamp = _startMs + 10'000; }

  int _startMs = 0;
};

TEST_F(PressTarget, TheSecondClickOfADoubleClickOnArmDoesNotPressTheFButtonThatReplacedIt) {
  const QPoint at = centreOf("armButton");
  mouse(QEvent::MouseButtonPress, at, 0);
  mouse(QEvent::MouseButtonRelease, at, 70);
  ASSERT_TRUE(fs.advanceUntil([&] { return armAsked(); }));
  aircraftArms();
  ASSERT_EQ(centreOf("followButton"), at);  // F sits where ARM was
  // The second press, 180 ms after the first release: a double-click for Qt.
  mouse(QEvent::MouseButtonPress, at, 250);
  mouse(QEvent::MouseButtonRelease, at, 320);
  fs.advanceUntil([] { return false; }, Millis(2000));
  EXPECT_EQ(modeSwitches(), 0);

  // A press of F of its own, after the double-click's time, is F's.
  mouse(QEvent::MouseButtonPress, at, 1500);
  mouse(QEvent::MouseButtonRelease, at, 1570);
  ASSERT_TRUE(fs.advanceUntil([&] { return modeSwitches() == 1; }));
  EXPECT_EQ(commands().back().param0, flightcontrols::kModeFollowTarget);
}

TEST_F(PressTarget, APressHeldOnArmWhileFReplacesItIsNobodysRelease) {
  const QPoint at = centreOf("armButton");
  mouse(QEvent::MouseButtonPress, at, 0);
  EXPECT_TRUE(fs.item("armButton")->property("pressed").toBool());
  aircraftArms();  // the arm came from elsewhere (the keyboard's pose) while the mouse is down
  EXPECT_FALSE(fs.item("followButton")->property("pressed").toBool());
  mouse(QEvent::MouseButtonRelease, at, 900);
  fs.advanceUntil([] { return false; }, Millis(2000));
  EXPECT_FALSE(armAsked());
  EXPECT_EQ(modeSwitches(), 0);
}

TEST_F(PressTarget, TwoQuickClicksOnOneButtonAreTwoPressesOfIt) {
  aircraftArms();
  const QPoint at = centreOf("followButton");
  mouse(QEvent::MouseButtonPress, at, 0);
  mouse(QEvent::MouseButtonRelease, at, 70);
  mouse(QEvent::MouseButtonPress, at, 200);
  mouse(QEvent::MouseButtonRelease, at, 270);
  ASSERT_TRUE(fs.advanceUntil([&] { return modeSwitches() == 2; }));
}

// ---- Touch ------------------------------------------------------------------------------

// Taps as a touch screen's window system hands them over, each with its own time stamp,
// through Qt's own touch handling (QWindowSystemInterface, as QTest's touch events go).
class TouchTarget : public PressTarget {
 protected:
  // One touch point (id 1) of the window system, `atMs` after the first of the test.
  void touch(QEventPoint::State state, QPoint at, int atMs) {
    static QPointingDevice* touchscreen = QTest::createTouchDevice();
    QWindowSystemInterface::TouchPoint point;
    point.id = 1;
    point.state = state;
    const QPointF global = window()->mapToGlobal(QPointF(at));
    point.area = QRectF(global - QPointF(2, 2), QSizeF(4, 4));
    point.pressure = state == QEventPoint::Released ? 0 : 1;
    QWindowSystemInterface::handleTouchEvent<QWindowSystemInterface::SynchronousDelivery>(
        window(), ulong(kStartMs + atMs), touchscreen, {point});
    QCoreApplication::processEvents();
  }
  void tap(QPoint at, int atMs) {
    touch(QEventPoint::Pressed, at, atMs);
    touch(QEventPoint::Released, at, atMs + 70);
  }
  void aircraftReports(int mode) {
    VehicleStatus s;
    s.flags.set(VehicleStatusFlags::armed);
    s.current_mode = uint8_t(mode);
    fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, s));
  }
  std::vector<int32_t> modesAsked() const {
    std::vector<int32_t> out;
    for (const SystemCommand& c : commands())
      if (c.cmd == SystemCommandType::set_mode) out.push_back(c.param0);
    return out;
  }
  // Well after the touch events of any earlier test in this process.
  static constexpr ulong kStartMs = 10'000'000;
};

// A button that replaces another in place once the aircraft reports what the first one
// asked for takes nothing of a double tap begun on the first: ARM gives way to F, F to P,
// LAND to RTH (the column closes up under LAND).
TEST_F(TouchTarget, TheSecondTapOfADoubleTapPressesNothingThatReplacedTheFirstButton) {
  struct Case {
    const char* name;
    int modeBefore;       // reported armed in this mode; -1: not armed
    const char* first;    // the button tapped first
    int modeAfter;        // what the aircraft then reports
    const char* replacer;  // the button that then stands where `first` was
    int replacerMode;     // what a tap of its own sends
  };
  const Case cases[] = {
      {"ARM, then F", -1, "armButton", flightcontrols::kModeManualPosition, "followButton", flightcontrols::kModeFollowTarget},
      {"F, then P", flightcontrols::kModeManualPosition, "followButton", flightcontrols::kModeFollowTarget, "positionButton",
       flightcontrols::kModeManualPosition},
      {"LAND, then RTH", flightcontrols::kModeManualPosition, "landButton", flightcontrols::kModeLand, "rthButton",
       flightcontrols::kModeRth},
  };
  int startMs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asked.clear();
    if (c.modeBefore >= 0) aircraftReports(c.modeBefore);
    ASSERT_TRUE(fs.advanceUntil([&] { return fs.item(c.first)->isVisible(); }));
    ASSERT_TRUE(fs.window->settle());
    const QPoint at = centreOf(c.first);
    tap(at, startMs);
    ASSERT_TRUE(fs.advanceUntil([&] { return !commands().empty(); }));
    const size_t firstCommands = commands().size();
    aircraftReports(c.modeAfter);
    ASSERT_TRUE(fs.advanceUntil([&] { return fs.item(c.replacer)->isVisible() && !fs.item(c.first)->isVisible(); }));
    ASSERT_TRUE(fs.window->settle());
    ASSERT_EQ(centreOf(c.replacer), at) << c.replacer << " does not stand where " << c.first << " was";
    // The second tap 180 ms after the first one's release: a double tap.
    tap(at, startMs + 250);
    fs.advanceUntil([] { return false; }, Millis(2000));
    EXPECT_EQ(commands().size(), firstCommands) << "the second tap pressed " << c.replacer;
    EXPECT_FALSE(fs.item(c.replacer)->property("pressed").toBool());
    // A tap of its own, after the double tap's time, is the replacer's.
    tap(at, startMs + 1500);
    ASSERT_TRUE(fs.advanceUntil([&] { return commands().size() == firstCommands + 1; }));
    EXPECT_EQ(modesAsked().back(), c.replacerMode);
    startMs += 10'000;
  }
}

TEST_F(TouchTarget, TwoQuickTapsOnOneButtonAreTwoPressesOfIt) {
  aircraftReports(flightcontrols::kModeManualPosition);
  ASSERT_TRUE(fs.advanceUntil([&] { return fs.item("followButton")->isVisible(); }));
  ASSERT_TRUE(fs.window->settle());
  const QPoint at = centreOf("followButton");
  tap(at, 0);
  tap(at, 200);
  ASSERT_TRUE(fs.advanceUntil([&] { return modeSwitches() == 2; }));
}

}  // namespace
