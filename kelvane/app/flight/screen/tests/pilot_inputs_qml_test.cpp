// What the pilot's hands do reaches the aircraft only as meant, over the running station
// with the paired aircraft's peer on 127.0.0.1:
// - the arm pose held on the keyboard (with the key repeat a desktop sends, flagged as a
//   repeat or, as an X server sends it, not) or on a gamepad whose axes jitter arms once
//   however long it is held, and the next hold, after the pose was left, disarms once.
//   (The on-screen sticks cannot take the pose: each knob stays within its circle, so no
//   two of its values reach 8000 at once.) The aircraft reports armed as soon as it is,
//   so the station starts its manual control in the middle of the hold, as it does in
//   the field;
// - with the default mapping, H and the gamepad's left trigger zoom the camera;
// - a press that closes an open menu, drop-down list or dialog does nothing else: the
//   ARM button under it is not pressed, the hub's entries do not open their pages.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>
#include <qpa/qwindowsysteminterface.h>

#include "kelvane/app/shell/key_event_filter.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/camera_manual_control_gen.h"
#include "zelkora/types/manet/system_command_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

namespace pilot_inputs_qml_test {

class PilotInputs : public ::testing::Test {
 public:
  // How the last key held repeats (repeatLastKey).
  enum class Repeat { flagged, xServer, xServerMostlyFlagged };

 protected:
  void SetUp() override {
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    // The window's keys reach the station as they do in the running station: the shift
    // state and the key buttons come from the application's key filter.
    keys = std::make_unique<HardwareKeyEventFilter>(fs.station->services().keyEventHub(),
                                                    [this] { fs.station->keyboardFocusLost(); });
    qApp->installEventFilter(keys.get());
    // The aircraft acknowledges every command and reports armed, with the flight the arm
    // named, from the arm on.
    fs.peer->setRequestHandler([this](const MessageInfo& m) -> std::optional<QuelmoProtocolMessage> {
      if (m.id != SystemCommand::messageId) return std::nullopt;
      auto command = SystemCommand::deserialize(m.payload.view());
      if (command.ok() && command.message->cmd == SystemCommandType::arm_disarm) {
        armCommands.push_back(command.message->param0);
        armed = command.message->param0 == 1;
        flightId = armed ? command.message->param1 : 0;
      }
      return QuelmoProtocolMessage::of(Ack::messageId, Ack(0, ""));
    });
    window()->requestActivate();
    ASSERT_TRUE(spinUntil([&] { return fs.screen->hasActiveFocus(); }));
  }
  void TearDown() override {
    if (keys) qApp->removeEventFilter(keys.get());
  }

  QQuickWindow* window() const { return fs.window->window(); }

  // Runs the station for `ms` of protocol time in steps of `stepMs`, the aircraft
  // reporting its armed state at every step; `each` runs before each step.
  void run(int ms, int stepMs, const std::function<void()>& each = {}) {
    for (int t = 0; t < ms; t += stepMs) {
      if (each) each();
      VehicleStatus status;
      if (armed) status.flags.set(VehicleStatusFlags::armed);
      status.flight_id = flightId;
      fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, status));
      fs.h.clock.advance(Millis(stepMs));
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The last command's answer and the last status are in.
    (void)spinUntil([] { return false; }, 100);
  }

  void key(QEvent::Type type, int key, bool autoRepeat, const QString& text) {
    QKeyEvent event(type, key, Qt::ShiftModifier, 0, 0, 0, text, autoRepeat);
    QCoreApplication::sendEvent(window(), &event);
  }
  // Shift, then E, A, F and S: yaw right, roll left, thrust down and pitch back, at full
  // deflection.
  void pressArmPose() {
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 50, 50, 0, QString(), false);
    QCoreApplication::sendEvent(window(), &shift);
    for (auto [k, t] : {std::pair{Qt::Key_E, "E"}, {Qt::Key_A, "A"}, {Qt::Key_F, "F"}, {Qt::Key_S, "S"}}) {
      key(QEvent::KeyPress, k, false, QString::fromLatin1(t));
    }
  }
  void releaseArmPose() {
    for (auto [k, t] : {std::pair{Qt::Key_S, "S"}, {Qt::Key_F, "F"}, {Qt::Key_A, "A"}, {Qt::Key_E, "E"}}) {
      key(QEvent::KeyRelease, k, false, QString::fromLatin1(t));
    }
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, 50, 50, 0, QString(), false);
    QCoreApplication::sendEvent(window(), &up);
  }
  // How the last key held repeats: as a desktop whose toolkit flags the repeats (a
  // release and a press, both marked as repeats, after 500 ms and then 30 times a
  // second), or as an X server's repeat reaches the window (a release and at once a
  // press, after 660 ms and then every 40 ms): neither half marked as a repeat, or marked
  // except for one pair a second that the toolkit's look-ahead misses.
  void repeatLastKey(int ms, Repeat repeat) {
    const int step = repeat == Repeat::flagged ? 33 : 40;
    const int delay = repeat == Repeat::flagged ? 500 : 660;
    int elapsed = 0;
    int pairs = 0;
    run(ms, step, [&] {
      elapsed += step;
      if (elapsed < delay) return;
      const bool flagged = repeat == Repeat::flagged || (repeat == Repeat::xServerMostlyFlagged && ++pairs % 25 != 0);
      key(QEvent::KeyRelease, Qt::Key_S, flagged, QStringLiteral("S"));
      key(QEvent::KeyPress, Qt::Key_S, flagged, QStringLiteral("S"));
    });
  }
  void holdArmPoseOnTheKeyboard(int ms, Repeat repeat = Repeat::flagged) {
    pressArmPose();
    repeatLastKey(ms, repeat);
    releaseArmPose();
    run(300, 100);
  }

  // The default mapping's flight axes (yaw 0, thrust 1 inverted, roll 17, pitch 11
  // inverted) held in the arm pose, each moving by a few hundredths at every step.
  void holdArmPoseOnTheGamepad(int ms) {
    GamepadEventsService& pad = fs.station->services().gamepadService();
    auto axis = [&](int id, double value) {
      pad.handleNativeEvent(QVariantMap{{"method", "onAxisEvent"}, {"deviceId", 3}, {"axisId", id}, {"value", value}});
    };
    int step = 0;
    run(ms, 20, [&] {
      const double jitter = 0.02 * (step++ % 3);
      axis(0, 0.95 + jitter);
      axis(1, 0.95 - jitter);
      axis(17, -0.95 - jitter);
      axis(11, 0.93 + jitter);
    });
    for (int id : {0, 1, 17, 11}) axis(id, 0);
    run(300, 100);
  }

  FlightStation fs;
  std::unique_ptr<HardwareKeyEventFilter> keys;
  std::vector<int> armCommands;  // param0 of every arm/disarm command: 1 arm, 0 disarm
  bool armed = false;
  int32_t flightId = 0;  // the flight the arm named, reported while armed
};

TEST_F(PilotInputs, TheArmPoseHeldOnTheKeyboardArmsOnceAndTheNextHoldDisarmsOnce) {
  holdArmPoseOnTheKeyboard(1600);
  EXPECT_EQ(armCommands, std::vector<int>{1});
  EXPECT_TRUE(armed);
  holdArmPoseOnTheKeyboard(1600);
  EXPECT_EQ(armCommands, (std::vector<int>{1, 0}));
  EXPECT_FALSE(armed);
}

class PilotInputsXRepeat : public PilotInputs, public ::testing::WithParamInterface<PilotInputs::Repeat> {};

TEST_P(PilotInputsXRepeat, TheArmPoseHeldTenSecondsArmsOnceAndTheNextHoldDisarmsOnce) {
  holdArmPoseOnTheKeyboard(10000, GetParam());
  EXPECT_EQ(armCommands, std::vector<int>{1});
  EXPECT_TRUE(armed);
  holdArmPoseOnTheKeyboard(10000, GetParam());
  EXPECT_EQ(armCommands, (std::vector<int>{1, 0}));
  EXPECT_FALSE(armed);
}

INSTANTIATE_TEST_SUITE_P(XServerKeyRepeat, PilotInputsXRepeat,
                         ::testing::Values(PilotInputs::Repeat::xServer, PilotInputs::Repeat::xServerMostlyFlagged));

// A key of the pose really let go and pressed again 300 ms later is a new hold.
TEST_F(PilotInputs, AKeyOfTheArmPoseReleasedAndPressedAgainAfter300MsIsASecondHold) {
  pressArmPose();
  repeatLastKey(1000, Repeat::xServer);
  key(QEvent::KeyRelease, Qt::Key_S, false, QStringLiteral("S"));
  run(300, 20);
  key(QEvent::KeyPress, Qt::Key_S, false, QStringLiteral("S"));
  repeatLastKey(1000, Repeat::xServer);
  releaseArmPose();
  run(300, 100);
  EXPECT_EQ(armCommands, (std::vector<int>{1, 0}));
}

// The pose that disarmed, still held while the window loses the focus (the pilot turns to
// another application) and let go there, where the station does not see it: the next full
// pose, taken when the window has the focus back, is a new hold and arms.
TEST_F(PilotInputs, AfterTheFocusWasLostWithThePoseHeldTheNextFullPoseArms) {
  holdArmPoseOnTheKeyboard(1600);
  ASSERT_EQ(armCommands, std::vector<int>{1});
  pressArmPose();
  repeatLastKey(1600, Repeat::xServer);
  ASSERT_EQ(armCommands, (std::vector<int>{1, 0}));
  // Another window takes the focus; the keys are let go in it.
  QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(
      Qt::ApplicationInactive);
  run(300, 100);
  QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(
      Qt::ApplicationActive);
  run(100, 50);
  pressArmPose();
  repeatLastKey(2500, Repeat::xServer);
  releaseArmPose();
  run(300, 100);
  EXPECT_EQ(armCommands, (std::vector<int>{1, 0, 1}));
}

TEST_F(PilotInputs, TheArmPoseHeldOnAJitteringGamepadArmsOnceAndTheNextHoldDisarmsOnce) {
  holdArmPoseOnTheGamepad(1600);
  EXPECT_EQ(armCommands, std::vector<int>{1});
  holdArmPoseOnTheGamepad(1600);
  EXPECT_EQ(armCommands, (std::vector<int>{1, 0}));
}

// ---- The flight keys on the pilot's keyboard layout ------------------------------------

// A key as an X server hands it to the window under a layout (what Qt reports, read off
// xcb with the layout set by setxkbmap): the key code Qt names it by, the text it types,
// the X key code; the stick it must move; and what it types at its repeats and release,
// which shift pressed meanwhile changes under Arabic (the repeat comes as an X server
// sends it, an unflagged release and press). A key of another script that stands where a
// US keyboard has a letter flies as that letter; one that does not stays no flight key.
TEST_F(PilotInputs, TheFlightKeysFlyWhateverLayoutTheKeyboardTypesIn) {
  struct Row {
    const char* layout;
    int qtKey;
    const char* text;
    quint32 scanCode;
    double (DroneControlState::*stick)() const;
    double value;
    int laterKey = 0;  // 0: the key of the press, and no repeat
    const char* laterText = nullptr;
  };
  const Row rows[] = {
      {"us, W", Qt::Key_W, "w", 25, &DroneControlState::pitch, 1300},
      {"ara, W (sad)", 0x635, "\u0635", 25, &DroneControlState::pitch, 1300},
      {"ara, D (yeh)", 0x64A, "\u064A", 40, &DroneControlState::roll, 1300},
      {"ara, Q (dad)", 0x636, "\u0636", 24, &DroneControlState::yaw, -2600},
      {"ru, R (ka)", 0x41A, "\u043A", 27, &DroneControlState::thrust, 2900},
      {"ara, semicolon key (kaf)", 0x643, "\u0643", 47, nullptr, 0},
      {"ara, W repeated and released with shift (tanween)", 0x635, "\u0635", 25, &DroneControlState::pitch, 1300, 0x64B, "\u064B"},
      {"ara, D repeated and released with shift (bracket)", 0x64A, "\u064A", 40, &DroneControlState::roll, 1300,
       Qt::Key_BracketRight, "]"},
  };
  const ManualControlActor& actor = fs.station->services().manualControlActor();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.layout);
    QKeyEvent press(QEvent::KeyPress, row.qtKey, Qt::NoModifier, row.scanCode, 0, 0, QString::fromUtf8(row.text));
    QCoreApplication::sendEvent(window(), &press);
    run(100, 20);
    const DroneControlState held = actor.state();
    if (row.stick) {
      EXPECT_EQ((held.*row.stick)(), row.value) << held.toString();
    } else {
      EXPECT_TRUE(held.allZero()) << held.toString();
    }
    const int laterKey = row.laterKey ? row.laterKey : row.qtKey;
    const QString laterText = QString::fromUtf8(row.laterText ? row.laterText : row.text);
    if (row.laterKey) {
      for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
        QKeyEvent half(type, laterKey, Qt::NoModifier, row.scanCode, 0, 0, laterText);
        QCoreApplication::sendEvent(window(), &half);
      }
      run(200, 20);
      EXPECT_EQ((actor.state().*row.stick)(), row.value) << "after a repeat: " << actor.state().toString();
    }
    QKeyEvent release(QEvent::KeyRelease, laterKey, Qt::NoModifier, row.scanCode, 0, 0, laterText);
    QCoreApplication::sendEvent(window(), &release);
    run(200, 20);
    EXPECT_TRUE(actor.state().allZero()) << actor.state().toString();
  }
}

// With the default mapping, H held on the flight screen (as an X server repeats it) zooms
// the camera in, as the gamepad's left trigger (104) does: the aircraft is sent a zoom
// rising while either is held and standing once it is let go.
TEST_F(PilotInputs, TheDefaultHAndTheGamepadsLeftTriggerZoomIn) {
  auto lastZoom = [&]() -> int {
    const auto& received = fs.peer->received();
    for (auto it = received.rbegin(); it != received.rend(); ++it) {
      if (it->messageInfo.id != CameraManualControl::messageId) continue;
      auto control = CameraManualControl::deserialize(it->messageInfo.payload.view());
      if (control.ok()) return control.message->zoom;
    }
    return -1;
  };
  auto hKey = [&](QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_H, Qt::NoModifier, 43, 0, 0, QStringLiteral("h"));
    QCoreApplication::sendEvent(window(), &event);
  };
  auto padTrigger = [&](bool down) {
    fs.station->services().gamepadService().handleNativeEvent(QVariantMap{
        {"method", "onButtonEvent"}, {"deviceId", 3}, {"keyCode", 104}, {"action", down ? "down" : "up"}});
  };
  run(300, 50);
  const int atRest = lastZoom();
  ASSERT_GE(atRest, 0) << "no camera control reached the aircraft";

  hKey(QEvent::KeyPress);
  int elapsed = 0;
  run(1500, 40, [&] {
    if ((elapsed += 40) < 660) return;
    hKey(QEvent::KeyRelease);
    hKey(QEvent::KeyPress);
  });
  hKey(QEvent::KeyRelease);
  run(600, 50);
  const int byH = lastZoom();
  EXPECT_GT(byH, atRest);
  run(500, 50);
  EXPECT_EQ(lastZoom(), byH) << "the zoom went on after H was let go";

  padTrigger(true);
  run(1000, 50);
  padTrigger(false);
  run(600, 50);
  const int byPad = lastZoom();
  EXPECT_GT(byPad, byH);
  run(500, 50);
  EXPECT_EQ(lastZoom(), byPad);
}

// ---- A press that closes a popup does nothing else -------------------------------------

QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

TEST_F(PilotInputs, ATapOnArmThatClosesTheMainMenuOnlyClosesIt) {
  ASSERT_TRUE(QMetaObject::invokeMethod(fs.item("menuButton"), "clicked"));
  QObject* menu = findByName(fs.screen, "mainMenu");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); }));
  QQuickItem* arm = fs.item("armButton");
  ASSERT_TRUE(arm && arm->isVisible());
  auto* box = qobject_cast<QQuickItem*>(menu->property("background").value<QObject*>());
  ASSERT_FALSE(sceneRect(box).intersects(sceneRect(arm))) << "the ARM button lies under the menu";

  QTest::mouseClick(window(), Qt::LeftButton, {}, sceneRect(arm).center().toPoint());
  EXPECT_TRUE(spinUntil([&] { return !menu->property("visible").toBool(); }));
  run(2000, 100);
  EXPECT_TRUE(armCommands.empty());
  // The next tap on ARM is the pilot's own and arms.
  QTest::mouseClick(window(), Qt::LeftButton, {}, sceneRect(arm).center().toPoint());
  run(2000, 100);
  EXPECT_EQ(armCommands, std::vector<int>{1});
}

// Each row: a page, how its popup opens, and a press outside the popup on something that
// would act (a hub entry that opens a page, the field under a drop-down list, the page's
// own button under a dialog's dimmed window).
TEST_F(PilotInputs, APressThatClosesAPopupOfAPageActsOnNothingBeneath) {
  struct Row {
    const char* route;
    const char* opener;   // tapped to open the popup
    const char* popup;    // the popup's object name
    const char* beneath;  // what the closing press lands on
  };
  const Row rows[] = {
      {"/settings", "localeRow", "languageMenu", "controlsMappingEntry"},
      {"/config", "interfaceDropdown", "", "manetField"},
      {"/ulg", "clearButton", "clearDialog", "exportButton"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.route);
    QObject* page = fs.window->push(row.route);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(fs.window->settle());
    const int depth = fs.window->depth();
    auto* opener = qobject_cast<QQuickItem*>(findByName(page, row.opener));
    auto* beneath = qobject_cast<QQuickItem*>(findByName(page, row.beneath));
    ASSERT_TRUE(opener && beneath);
    ASSERT_TRUE(fs.advanceUntil([&] { return opener->isVisible() && beneath->isVisible(); }, Millis(5000)));
    QTest::mouseClick(window(), Qt::LeftButton, {}, sceneRect(opener).center().toPoint());
    QObject* popup = *row.popup ? findByName(page, row.popup) : opener->property("popup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(spinUntil([&] { return popup->property("opened").toBool(); }));
    // A point of the item beneath that the popup's own box does not cover.
    auto* box = qobject_cast<QQuickItem*>(popup->property("background").value<QObject*>());
    ASSERT_NE(box, nullptr);
    const QRectF under = sceneRect(beneath);
    QPoint at = under.center().toPoint();
    if (sceneRect(box).contains(at)) at = QPoint(int(under.left()) + 4, int(under.center().y()));
    if (sceneRect(box).contains(at)) at = QPoint(int(under.right()) - 4, int(under.center().y()));
    ASSERT_FALSE(sceneRect(box).contains(at)) << "the popup covers what is beneath";
    const bool focusedBefore = beneath->hasActiveFocus();

    QTest::mouseClick(window(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(spinUntil([&] { return !popup->property("visible").toBool(); }));
    (void)spinUntil([] { return false; }, 200);
    EXPECT_EQ(fs.window->depth(), depth) << "a page opened under the popup";
    EXPECT_EQ(beneath->hasActiveFocus(), focusedBefore) << "the item beneath took the press";
    if (QString::fromLatin1(row.popup) == QStringLiteral("clearDialog")) {
      EXPECT_FALSE(findByName(page, "ulgSnackBar")->property("visible").toBool()) << "the export ran";
    }
    ASSERT_TRUE(fs.window->pop());
  }
}

}  // namespace pilot_inputs_qml_test
