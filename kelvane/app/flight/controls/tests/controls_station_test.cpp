// The flight controls on the rendered flight screen over the real station, with the
// paired aircraft's peer on 127.0.0.1: presses and drags are synthesized on the window,
// and what reaches the aircraft is read from the peer. Any QML or Qt warning fails.
#include "kelvane/app/flight/controls/tests/controls_station_fixture.h"

#include <optional>

#include <QAction>

namespace {

// ---- Flight buttons ---------------------------------------------------------------------

struct ArmCase {
  const char* name;
  bool geofence;
  bool position;
  bool allowedFence;     // an allowed area around the aircraft is stored
  bool fencesFirst;      // a geo-fence upload is asked for before the arm
  bool armed;            // the arm command is sent
  const char* report;    // "" for none
};

class ArmPress : public FlightControlsOnTheStation, public ::testing::WithParamInterface<ArmCase> {};

TEST_P(ArmPress, PressAndReleaseOnTheRenderedButton) {
  const ArmCase& c = GetParam();
  setFlightRules(c.geofence);
  if (c.position) sendPosition();
  if (c.allowedFence) storeAllowedFence();
  QQuickItem* arm = fs.item("armButton");
  ASSERT_NE(arm, nullptr);
  ASSERT_TRUE(arm->isVisible());
  const QPoint at = centreOf("armButton");
  QTest::mousePress(window(), Qt::LeftButton, {}, at);
  // Pressed: the button shrinks (to 0.88 over 90 ms) and nothing is sent yet.
  EXPECT_TRUE(arm->property("pressed").toBool());
  fs.advanceUntil([] { return false; }, Millis(300));
  EXPECT_TRUE(asked.empty());
  QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
  EXPECT_FALSE(arm->property("pressed").toBool());

  if (c.armed) {
    ASSERT_TRUE(fs.advanceUntil([&] { return armAsked(); })) << c.name << ": " << (shown.empty() ? "" : shown.front().toStdString()) << " asked " << asked.size();
  } else {
    fs.advanceUntil([] { return false; }, Millis(2000));
    EXPECT_FALSE(armAsked()) << c.name;
  }
  bool uploadFirst = false;
  for (const MessageInfo& m : asked) {
    if (m.id == BinaryData::messageId) uploadFirst = true;
    if (m.id == SystemCommand::messageId) break;
  }
  EXPECT_EQ(uploadFirst, c.fencesFirst) << c.name;
  if (*c.report) {
    ASSERT_TRUE(fs.advanceUntil([&] { return !shown.empty(); })) << c.name;
    EXPECT_EQ(shown.front(), QString::fromUtf8(c.report));
  } else {
    fs.advanceUntil([] { return false; }, Millis(200));
    EXPECT_TRUE(shown.empty()) << shown.front().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ArmPress,
    ::testing::Values(ArmCase{"geofencing off: arm at once", false, false, false, false, true, ""},
                      ArmCase{"geofencing on: fences uploaded first", true, true, true, true, true, ""},
                      ArmCase{"geofencing on, upload refused: not armed", true, true, false, false, false,
                              "Failed to load geofences before arming. Reason: flight outside the allowed area is not possible"},
                      ArmCase{"geofencing on without a position: nothing", true, false, false, false, false,
                              "Current drone position is unavailable"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// Arming refused by the fences: the pilot reads why, under the headline, in the
// station's language; the reason is the fence check's own text, which the services give
// in English in every language.
struct RefusalCase {
  const char* language;
  const char* shown;
};

class ArmRefusedByTheFences : public FlightControlsOnTheStation, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  ArmRefusedByTheFences() : FlightControlsOnTheStation(options()) {}
  static FlightStationOptions options() {
    FlightStationOptions o;
    o.languageCode = QString::fromLatin1(GetParam().language);
    return o;
  }
};

TEST_P(ArmRefusedByTheFences, ShowsTheReasonUnderTheHeadline) {
  setFlightRules(true);
  sendPosition();  // no allowed fence is stored around it
  QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("armButton"));
  ASSERT_TRUE(fs.advanceUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown.front(), QString::fromUtf8(GetParam().shown));
  EXPECT_FALSE(armAsked());
  // The snack bar on the window shows that text.
  auto* bar = qobject_cast<QQuickItem*>(findByName(window()->contentItem(), "snackBarText"));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(fs.advanceUntil([&] { return bar->property("text").toString() == shown.front(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ArmRefusedByTheFences,
    ::testing::Values(
        RefusalCase{"en", "Failed to load geofences before arming. Reason: flight outside the allowed area is not possible"},
        RefusalCase{"es", "No se pudieron cargar las geocercas antes de armar. Motivo: flight outside the allowed area "
                          "is not possible"},
        RefusalCase{"ar", "تعذّر تحميل السياجات الجغرافية قبل التسليح. السبب: flight outside the allowed area is not "
                          "possible"}),
    [](const auto& info) { return std::string(info.param.language); });

// A press on a flight button, a camera button or a side-panel toggle, by mouse or by
// touch: released where it went down it acts; slid off, even when it slides back before
// the release, it does nothing.
struct PressCase {
  const char* button;
  bool touch;
  QPoint slide;  // where the pointer goes (relative) before it comes back and lifts
  bool acts;
};

class PressGesture : public FlightControlsOnTheStation, public ::testing::WithParamInterface<PressCase> {
 protected:
  bool pressed(QQuickItem* button) const { return button->property("pressed").toBool(); }
  // What the button's action leaves behind: a command asked of the aircraft, the next
  // light mode asked of the camera, or the panel opened.
  bool acted(const char* button) {
    if (std::string_view(button) == "camModeButton") {
      return fs.station->services().cameraControlActor().flags().value & (1u << 2);
    }
    if (std::string_view(button) == "allTelemetryToggle") return fs.flight().allTelemetryPanelOpen();
    return !asked.empty();
  }
};

TEST_P(PressGesture, ActsOnlyWhenReleasedWithoutLeavingTheButton) {
  const PressCase& c = GetParam();
  QQuickItem* button = fs.item(c.button);
  ASSERT_NE(button, nullptr);
  ASSERT_FALSE(acted(c.button));
  const QPoint at = centreOf(c.button);
  static QPointingDevice* touch = QTest::createTouchDevice();
  if (c.touch) {
    QTest::touchEvent(window(), touch).press(0, at);
  } else {
    QTest::mousePress(window(), Qt::LeftButton, {}, at);
  }
  ASSERT_TRUE(deliver([&] { return pressed(button); }));
  if (!c.slide.isNull()) {
    if (c.touch) {
      QTest::touchEvent(window(), touch).move(0, at + c.slide);
    } else {
      QTest::mouseMove(window(), at + c.slide);
    }
    ASSERT_TRUE(deliver([&] { return !pressed(button); }));
    // Back on the button: the press stays cancelled.
    if (c.touch) {
      QTest::touchEvent(window(), touch).move(0, at);
    } else {
      QTest::mouseMove(window(), at);
    }
    pumpEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(pressed(button));
  }
  if (c.touch) {
    QTest::touchEvent(window(), touch).release(0, at);
  } else {
    QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
  }
  if (c.acts) {
    ASSERT_TRUE(fs.advanceUntil([&] { return acted(c.button); }));
  } else {
    fs.advanceUntil([] { return false; }, Millis(2000));
    EXPECT_FALSE(acted(c.button));
    EXPECT_TRUE(asked.empty());
  }
  EXPECT_FALSE(pressed(button));
  EXPECT_TRUE(shown.empty()) << shown.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, PressGesture,
    ::testing::Values(PressCase{"armButton", true, QPoint(), true}, PressCase{"armButton", false, QPoint(0, 150), false},
                      PressCase{"armButton", true, QPoint(0, 150), false},
                      PressCase{"armButton", false, QPoint(200, 0), false},
                      PressCase{"camModeButton", true, QPoint(), true},
                      PressCase{"camModeButton", false, QPoint(0, 150), false},
                      PressCase{"camModeButton", true, QPoint(0, 150), false},
                      PressCase{"shutterButton", true, QPoint(), true},
                      PressCase{"shutterButton", false, QPoint(-150, 0), false},
                      PressCase{"shutterButton", true, QPoint(-150, 0), false},
                      PressCase{"allTelemetryToggle", true, QPoint(), true},
                      PressCase{"allTelemetryToggle", false, QPoint(0, 150), false},
                      PressCase{"allTelemetryToggle", true, QPoint(0, 150), false}),
    [](const auto& info) {
      const PressCase& c = info.param;
      return std::string(c.button) + (c.touch ? "_touch" : "_mouse") +
             (c.slide.isNull() ? "_tap" : "_slidOffAndBack" + std::to_string(info.index));
    });

TEST_F(FlightControlsOnTheStation, ArmedAircraftShowsTheModeButtonsAndLandClosesGotoMode) {
  VehicleStatus s;
  s.flags.set(VehicleStatusFlags::armed);
  s.current_mode = 11;
  fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, s));
  ASSERT_TRUE(fs.advanceUntil([&] { return fs.item("landButton")->isVisible(); }));
  EXPECT_FALSE(fs.item("armButton")->isVisible());
  EXPECT_TRUE(fs.item("positionButton")->isVisible());
  EXPECT_FALSE(fs.item("followButton")->isVisible());
  EXPECT_FALSE(fs.item("rthButton")->isVisible());
  EXPECT_FALSE(fs.item("gotoButton")->isVisible());  // the video is the main view

  fs.station->container().gotoModeActiveProvider().notifier().toggle();
  QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("landButton"));
  EXPECT_FALSE(fs.station->container().gotoModeActiveProvider().value());
  ASSERT_TRUE(fs.advanceUntil([&] {
    for (const SystemCommand& c : commands()) {
      if (c.cmd == SystemCommandType::set_mode && c.param0 == 5) return true;
    }
    return false;
  }));
}

TEST_F(FlightControlsOnTheStation, ARefusedModeSwitchIsReportedWithGotoModeClosedAnyway) {
  VehicleStatus s;
  s.flags.set(VehicleStatusFlags::armed);
  s.current_mode = 5;  // landing: P and RTH
  fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, s));
  ASSERT_TRUE(fs.advanceUntil([&] { return fs.item("rthButton")->isVisible(); }));
  EXPECT_FALSE(fs.item("landButton")->isVisible());
  refuseCommands = true;
  fs.station->container().gotoModeActiveProvider().notifier().toggle();
  QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("rthButton"));
  EXPECT_FALSE(fs.station->container().gotoModeActiveProvider().value());
  ASSERT_TRUE(fs.advanceUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown.front(), "Failed to switch flight mode");
}

TEST_F(FlightControlsOnTheStation, WithTheMapMainGotoShowsAndTogglesGotoModeOnly) {
  VehicleStatus s;
  s.flags.set(VehicleStatusFlags::armed);
  s.current_mode = 10;  // go-to: P, LAND, RTH
  fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, s));
  ASSERT_TRUE(fs.advanceUntil([&] { return fs.item("rthButton")->isVisible(); }));
  EXPECT_FALSE(fs.item("gotoButton")->isVisible());
  QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(100, 700));  // the inset: the map becomes main
  ASSERT_TRUE(fs.advanceUntil([&] { return fs.item("gotoButton")->isVisible(); }));
  for (const char* name : {"positionButton", "landButton", "rthButton"}) EXPECT_TRUE(fs.item(name)->isVisible()) << name;
  QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("gotoButton"));
  EXPECT_TRUE(fs.station->container().gotoModeActiveProvider().value());
  EXPECT_TRUE(fs.flight().controls()->gotoActive());
  QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("gotoButton"));
  EXPECT_FALSE(fs.station->container().gotoModeActiveProvider().value());
  fs.advanceUntil([] { return false; }, Millis(500));
  EXPECT_TRUE(asked.empty());  // GoTo mode is the map's: nothing went to the aircraft
}

TEST_F(FlightControlsOnTheStation, ARefusedArmIsReported) {
  refuseCommands = true;
  QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("armButton"));
  ASSERT_TRUE(fs.advanceUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown.front(), "Failed to arm drone");
  EXPECT_TRUE(armAsked());
}

class WithoutAircraft : public FlightControlsOnTheStation {
 protected:
  WithoutAircraft() : FlightControlsOnTheStation(FlightStationOptions::withoutAircraft()) {}
};

TEST_F(WithoutAircraft, OnlyArmShowsAndEveryButtonReportsNoDrone) {
  EXPECT_TRUE(fs.item("armButton")->isVisible());
  for (const char* name : {"positionButton", "followButton", "landButton", "rthButton", "gotoButton"}) {
    EXPECT_FALSE(fs.item(name)->isVisible()) << name;
  }
  for (const char* name : {"armButton", "camModeButton", "shutterButton"}) {
    shown.clear();
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(name));
    ASSERT_TRUE(fs.advanceUntil([&] { return !shown.empty(); })) << name;
    EXPECT_EQ(shown, std::vector<QString>{"No drone registered"}) << name;
  }
}

// ---- Sticks -----------------------------------------------------------------------------

TEST_F(FlightControlsOnTheStation, AStickHeldWhileThePageGoesIsCentredAtOnce) {
  enableVirtualGamepad();
  const QPoint centre = centreOf("leftStick");
  QTest::mousePress(window(), Qt::LeftButton, {}, centre);
  QTest::mouseMove(window(), centre + QPoint(0, -20));
  QTest::mouseMove(window(), centre + QPoint(0, -200));
  EXPECT_DOUBLE_EQ(sticks().thrust(), 10000);
  EXPECT_DOUBLE_EQ(sticks().yaw(), 0);
  // A pushed page takes the screen out of the window while the button is still held; its
  // items are deleted only on a later turn of the event loop. The sticks are read the
  // moment the route's loader lets the screen go (its QML signal is relayed through an
  // action's slot), before any such turn.
  QObject* loader = findByName(fs.window->top(), "droneScreenLoader");
  ASSERT_NE(loader, nullptr);
  std::optional<double> thrustWhenGone;
  QAction relay;
  ASSERT_TRUE(QObject::connect(loader, SIGNAL(activeChanged()), &relay, SLOT(trigger())));
  QObject::connect(&relay, &QAction::triggered, [&] { thrustWhenGone = sticks().thrust(); });
  ASSERT_NE(fs.window->push("/settings"), nullptr);
  ASSERT_TRUE(thrustWhenGone.has_value());
  EXPECT_EQ(*thrustWhenGone, 0);
  EXPECT_TRUE(sticks().allZero()) << sticks().thrust();
  QTest::mouseRelease(window(), Qt::LeftButton, {}, centre + QPoint(0, -200));
}

TEST_F(FlightControlsOnTheStation, BothSticksMoveAtOnceAndReleasingOneZeroesOnlyIt) {
  enableVirtualGamepad();
  static QPointingDevice* touch = QTest::createTouchDevice();
  const QPoint left = centreOf("leftStick");
  const QPoint right = centreOf("rightStick");
  QTest::touchEvent(window(), touch).press(0, left).press(1, right);
  QTest::touchEvent(window(), touch).move(0, left + QPoint(100, 0)).move(1, right + QPoint(0, 100));
  deliver([&] { return sticks().yaw() != 0 && sticks().pitch() != 0; });
  EXPECT_NEAR(sticks().yaw(), 10000, 1e-6);
  EXPECT_NEAR(sticks().pitch(), -10000, 1e-6);
  QTest::touchEvent(window(), touch).release(0, left + QPoint(100, 0)).stationary(1);
  deliver([&] { return sticks().yaw() == 0; });
  EXPECT_EQ(sticks().yaw(), 0);
  EXPECT_EQ(sticks().thrust(), 0);
  EXPECT_NEAR(sticks().pitch(), -10000, 1e-6);
  QTest::touchEvent(window(), touch).release(1, right + QPoint(0, 100));
  deliver([&] { return sticks().allZero(); });
  EXPECT_TRUE(sticks().allZero());
}

// The finger drives the stick, then the mouse presses it too: whichever lets go, the
// stick is centred at once, and the pointer still holding it moves it again.
class StickHeldTwice : public FlightControlsOnTheStation, public ::testing::WithParamInterface<bool> {};

TEST_P(StickHeldTwice, EveryPointerThatLetsGoCentresIt) {
  const bool fingerFirst = GetParam();  // the finger lets go first, else the mouse
  enableVirtualGamepad();
  static QPointingDevice* touch = QTest::createTouchDevice();
  const QPoint centre = centreOf("leftStick");
  QTest::touchEvent(window(), touch).press(0, centre);
  QTest::touchEvent(window(), touch).move(0, centre + QPoint(0, -100));
  ASSERT_TRUE(deliver([&] { return sticks().thrust() != 0; }));
  EXPECT_NEAR(sticks().thrust(), 10000, 1e-6);
  QTest::mousePress(window(), Qt::LeftButton, {}, centre);
  if (fingerFirst) {
    QTest::touchEvent(window(), touch).release(0, centre + QPoint(0, -100));
    deliver([&] { return sticks().allZero(); });
    EXPECT_TRUE(sticks().allZero()) << sticks().thrust();
    QTest::mouseMove(window(), centre + QPoint(100, 0));
    EXPECT_NEAR(sticks().yaw(), 10000, 1e-6);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, centre + QPoint(100, 0));
  } else {
    QTest::mouseRelease(window(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(sticks().allZero()) << sticks().thrust();
    QTest::touchEvent(window(), touch).move(0, centre + QPoint(0, 100));
    ASSERT_TRUE(deliver([&] { return sticks().thrust() != 0; }));
    EXPECT_NEAR(sticks().thrust(), -10000, 1e-6);
    QTest::touchEvent(window(), touch).release(0, centre + QPoint(0, 100));
    deliver([&] { return sticks().allZero(); });
  }
  EXPECT_TRUE(sticks().allZero()) << sticks().thrust() << " " << sticks().yaw();
  EXPECT_FALSE(fs.item("leftStick")->findChild<QQuickItem*>("stickArea")->property("held").toBool());
}

INSTANTIATE_TEST_SUITE_P(Order, StickHeldTwice, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FingerLetsGoFirst" : "MouseLetsGoFirst"; });

// ---- Video taps -------------------------------------------------------------------------

struct TapCase {
  QPoint at;  // on the 1280 × 800 window, the video filling it (1920 × 1080 until known)
  int x, y;
};
class VideoTap : public FlightControlsOnTheStation, public ::testing::WithParamInterface<TapCase> {};

TEST_P(VideoTap, ATouchTapTracksThePixelUnderIt) {
  const TapCase& c = GetParam();
  static QPointingDevice* touch = QTest::createTouchDevice();
  QTest::touchEvent(window(), touch).press(0, c.at);
  QTest::touchEvent(window(), touch).move(0, c.at + QPoint(3, 0));  // 3 px: still a tap
  QTest::touchEvent(window(), touch).release(0, c.at + QPoint(3, 0));
  ASSERT_TRUE(fs.advanceUntil([&] { return !trackings().empty(); }));
  EXPECT_EQ(trackings().front().x, c.x);
  EXPECT_EQ(trackings().front().y, c.y);
}

INSTANTIATE_TEST_SUITE_P(Pixels, VideoTap,
                         ::testing::Values(TapCase{QPoint(640, 400), 960, 540}, TapCase{QPoint(300, 200), 501, 270},
                                           TapCase{QPoint(1100, 700), 1581, 945}));

TEST_F(FlightControlsOnTheStation, ARefusedTrackingIsReported) {
  refuseCommands = true;
  static QPointingDevice* touch = QTest::createTouchDevice();
  QTest::touchEvent(window(), touch).press(0, QPoint(640, 400));
  QTest::touchEvent(window(), touch).release(0, QPoint(640, 400));
  ASSERT_TRUE(fs.advanceUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown.front(), "Failed to track object");
}

TEST_F(FlightControlsOnTheStation, AMouseDoubleClickTracksAndASlowOneDoesNot) {
  const QPoint at(900, 300);
  QTest::mouseClick(window(), Qt::LeftButton, {}, at);
  fs.h.clock.advance(Millis(350));
  QTest::mouseClick(window(), Qt::LeftButton, {}, at);  // too late: a new first press
  pumpEventsUntil([] { return false; }, 200);
  EXPECT_TRUE(trackings().empty());
  fs.h.clock.advance(Millis(100));
  QTest::mouseClick(window(), Qt::LeftButton, {}, at + QPoint(10, 0));
  ASSERT_TRUE(fs.advanceUntil([&] { return !trackings().empty(); }));
  // (910 − 640) × 1.35 + 960, (300 − 400) × 1.35 + 540.
  EXPECT_EQ(trackings().front().x, 1325);
  EXPECT_EQ(trackings().front().y, 405);
}

}  // namespace
