// Gamepads plugged in and out while the station runs, on the whole road the station
// wires: SDL's virtual joysticks (real SDL devices, read through SDL's own event queue)
// -> the SDL channel -> the gamepad events -> the gamepad control -> the manual-control
// actor's sends, with the default controls mapping.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <QFile>
#include <QTemporaryDir>

#include "kelvane/manual_controls/camera_control_actor.h"
#include "kelvane/manual_controls/gamepad_control_service.h"
#include "kelvane/manual_controls/gamepad_events_service.h"
#include "kelvane/manual_controls/manual_control_actor.h"
#include "kelvane/manual_controls/sdl_gamepad_channel.h"
#include "kelvane/manual_controls/tests/test_support.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"

namespace {

using Sticks = std::array<int16_t, 4>;  // roll, pitch, yaw, thrust as sent

struct GamepadPlugging : ::testing::Test {
  FakeClock clock;
  QTemporaryDir devices;
  std::shared_ptr<FakeVehicleLink> link = std::make_shared<FakeVehicleLink>();
  CameraStateNotifier cameraState;
  ManualControlActor manual{[this]() -> std::optional<ActiveAircraft> { return ActiveAircraft{link, nullptr}; }, clock};
  CameraControlActor camera{cameraState, clock};
  SdlGamepadChannel channel{clock, SdlGamepadChannel::kPollPeriod, {devices.path()}};
  GamepadEventsService events{&channel, nullptr};
  GamepadControlService control{camera, manual};
  FailPendingAtEnd<FakeVehicleLink> closeLink{link};
  int nodes = 0;                     // device nodes made
  std::vector<SDL_JoystickID> pads;  // by plug, -1 once unplugged

  void SetUp() override {
    ASSERT_TRUE(devices.isValid());
    ASSERT_TRUE(events.initialize().ok());
    if (!channel.ready()) GTEST_SKIP() << "SDL game controllers unavailable here";
    control.start(events.events());
    manual.start();
    camera.start(link);
    clock.advance(Millis(0));
  }
  void TearDown() override {
    for (SDL_JoystickID id : pads)
      if (id >= 0) SDL_JoystickDetachVirtual(indexOf(id));
    control.stop();
    manual.stop();
    camera.stop();
  }

  // Plugs a pad in as the system does: its node appears, the channel polls and opens it.
  // heldRightX: the right stick's deflection as it is plugged in. Returns the pad's SDL
  // instance id.
  SDL_JoystickID plug(std::optional<Sint16> heldRightX = std::nullopt) {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    if (index < 0) return -1;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    if (heldRightX) {
      SDL_Joystick* early = SDL_JoystickOpen(index);
      EXPECT_EQ(SDL_JoystickSetVirtualAxis(early, SDL_CONTROLLER_AXIS_RIGHTX, *heldRightX), 0) << SDL_GetError();
      SDL_JoystickClose(early);  // the channel's own opening keeps the device open
    }
    QFile node(devices.filePath(QStringLiteral("event%1").arg(nodes++)));
    EXPECT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    EXPECT_TRUE(spinUntil([&] { return SDL_JoystickFromInstanceID(id) != nullptr; }, 5000)) << "never opened";
    settle();
    pads.push_back(id);
    return id;
  }
  void unplug(SDL_JoystickID id) {
    ASSERT_EQ(SDL_JoystickDetachVirtual(indexOf(id)), 0) << SDL_GetError();
    std::replace(pads.begin(), pads.end(), id, SDL_JoystickID(-1));
    settle();
  }
  static int indexOf(SDL_JoystickID id) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
    return -1;
  }
  void setAxis(SDL_JoystickID id, SDL_GameControllerAxis axis, Sint16 value) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(id), axis, value), 0) << SDL_GetError();
    settle();
  }
  void setButton(SDL_JoystickID id, SDL_GameControllerButton button, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(id), button, down ? 1 : 0), 0);
    settle();
  }
  // Time for the channel's polls to read SDL's queue.
  void settle() { clock.advance(SdlGamepadChannel::kIdlePollPeriod); }
  // The values of the actor's next send.
  Sticks sent() {
    link->manualSends.clear();
    clock.advance(Millis(50));
    EXPECT_FALSE(link->manualSends.empty());
    return link->manualSends.empty() ? Sticks{-1, -1, -1, -1} : link->manualSends.back();
  }
};

// A pad plugged in after the start sends zeros at rest (its triggers at rest press no zoom
// button) and flies. Whatever is held when it goes falls to its rest at once: the sticks
// send zeros on the next tick, the gimbal and the zoom stop, and no button stays held, so
// the pad plugged back flies as a fresh one (its left stick yaws, not the gimbal).
TEST_F(GamepadPlugging, UnpluggedWithAStickOrAButtonHeldLeavesNothingHeld) {
  const struct {
    const char* held;
    std::optional<Sint16> heldRightXAtPlug;
    std::function<void(GamepadPlugging&, SDL_JoystickID)> hold;
    Sticks whileHeld;
  } rows[] = {
      {"both sticks deflected", std::nullopt,
       [](GamepadPlugging& t, SDL_JoystickID pad) {
         t.setAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
         t.setAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, -32768);
         t.setAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
         t.setAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
       },
       {10000, 10000, -10000, 10000}},
      {"the camera-mode button with the gimbal turning", std::nullopt,
       [](GamepadPlugging& t, SDL_JoystickID pad) {
         t.setAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
         t.setButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
         t.setAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
         EXPECT_GT(t.camera.yawRate(), 0);
       },
       {10000, 0, 0, 0}},
      {"a trigger pulled (zoom in)", std::nullopt,
       [](GamepadPlugging& t, SDL_JoystickID pad) {
         t.setAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
         EXPECT_GT(t.camera.zoomRate(), 0);
       },
       {0, 0, 0, 0}},
      // SDL takes a stick's position at the plug-in for its rest: nothing is sent for it
      // until it moves, and when the pad goes SDL puts it back there before its own
      // recentring; the station must end at the true rest.
      {"a stick deflected since the plug-in", 20000,
       [](GamepadPlugging& t, SDL_JoystickID pad) { t.setAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767); },
       {10000, 0, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.held);
    const SDL_JoystickID pad = plug(row.heldRightXAtPlug);
    EXPECT_EQ(sent(), (Sticks{0, 0, 0, 0}));
    EXPECT_EQ(camera.zoomRate(), 0);
    row.hold(*this, pad);
    EXPECT_EQ(sent(), row.whileHeld);
    unplug(pad);
    EXPECT_EQ(sent(), (Sticks{0, 0, 0, 0}));
    EXPECT_EQ(camera.yawRate(), 0);
    EXPECT_EQ(camera.pitchRate(), 0);
    EXPECT_EQ(camera.zoomRate(), 0);

    const SDL_JoystickID back = plug();
    EXPECT_NE(back, pad);
    EXPECT_EQ(sent(), (Sticks{0, 0, 0, 0}));
    EXPECT_EQ(camera.zoomRate(), 0);
    setAxis(back, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    EXPECT_EQ(sent(), (Sticks{0, 0, 10000, 0}));
    EXPECT_EQ(camera.yawRate(), 0) << "the camera-mode button stayed held";
    unplug(back);
    EXPECT_EQ(sent(), (Sticks{0, 0, 0, 0}));
  }
}

// A second pad: plugged in at rest it changes nothing the first one holds; its own
// sticks fly; unplugged, only what it held falls to rest.
TEST_F(GamepadPlugging, ASecondPadTakesNothingFromTheFirst) {
  const SDL_JoystickID first = plug();
  setAxis(first, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  setButton(first, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);  // camera mode, held throughout
  const SDL_JoystickID second = plug();
  EXPECT_EQ(sent(), (Sticks{10000, 0, 0, 0}));
  setAxis(second, SDL_CONTROLLER_AXIS_RIGHTY, -32768);  // pitch forward
  EXPECT_EQ(sent(), (Sticks{10000, 10000, 0, 0}));
  unplug(second);
  EXPECT_EQ(sent(), (Sticks{10000, 0, 0, 0}));
  setAxis(first, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  EXPECT_GT(camera.yawRate(), 0) << "the first pad's camera-mode button was let go";
  EXPECT_EQ(sent(), (Sticks{10000, 0, 0, 0}));
  unplug(first);
  EXPECT_EQ(sent(), (Sticks{0, 0, 0, 0}));
  EXPECT_EQ(camera.yawRate(), 0);
}

}  // namespace
