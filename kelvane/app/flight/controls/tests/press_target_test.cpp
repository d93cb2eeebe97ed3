// What a press lands on, over the rendered flight screen: once the aircraft reports itself
// armed, F takes ARM's place in the column, under a pointer that may still be busy with
// ARM. The mouse events go to the window as the window system hands them over, each with
// its own time stamp, so that Qt itself makes the double-click of two quick presses.
#include "kelvane/app/flight/controls/tests/controls_station_fixture.h"

#include "kelvane/app/flight/controls/flight_controls_rules.h"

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

}  // namespace
