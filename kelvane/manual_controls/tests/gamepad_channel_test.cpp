#include <gtest/gtest.h>

#include <SDL.h>

#include <QFile>
#include <QTemporaryDir>

#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "kelvane/manual_controls/gamepad_numbers.h"
#include "kelvane/manual_controls/sdl_gamepad_channel.h"

namespace {

// Puts one axis reading of a controller into SDL's event queue, as a gamepad would.
bool pushAxisMotion(SDL_JoystickID which, SDL_GameControllerAxis axis, Sint16 value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = which;
  e.caxis.axis = axis;
  e.caxis.value = value;
  return SDL_PushEvent(&e) == 1;
}

struct Seen {
  std::vector<QVariantMap> maps;
  GamepadChannelTranslator translator{[this](const QVariantMap& m) { maps.push_back(m); }};
};

TEST(GamepadNumbersTest, DefaultMappingFliesACommonGamepad) {
  // The default controls mapping: yaw 0, thrust 1, roll 17, pitch 11, camera mode 103,
  // zoom in/out 104/105, camera auto 109.
  const struct {
    PadAxis axis;
    int id;
  } axes[] = {{PadAxis::leftX, 0}, {PadAxis::leftY, 1}, {PadAxis::rightX, 17}, {PadAxis::rightY, 11}};
  for (auto a : axes) EXPECT_EQ(GamepadNumbers::axisId(a.axis), a.id);
  EXPECT_EQ(GamepadNumbers::buttonCode(PadButton::rightShoulder), 103);
  EXPECT_EQ(GamepadNumbers::buttonCode(PadButton::back), 109);
  EXPECT_EQ(GamepadNumbers::triggerLeftButton, 104);
  EXPECT_EQ(GamepadNumbers::triggerRightButton, 105);
  EXPECT_EQ(GamepadNumbers::axisId(PadAxis::count), std::nullopt);
}

TEST(GamepadChannelTranslatorTest, NormalizesReadings) {
  const struct {
    PadAxis axis;
    int raw;
    double value;
  } cases[] = {
      {PadAxis::leftX, 32767, 1.0},       {PadAxis::leftX, -32768, -1.0}, {PadAxis::leftY, 0, 0.0},
      {PadAxis::rightY, 16384, 16384.0 / 32767}, {PadAxis::triggerLeft, 32767, 1.0}, {PadAxis::triggerRight, -5, 0.0},
  };
  for (auto c : cases) EXPECT_DOUBLE_EQ(GamepadChannelTranslator::normalize(c.axis, c.raw), c.value);
}

TEST(GamepadChannelTranslatorTest, ReportsTheChannelMaps) {
  Seen s;
  s.translator.axisMoved(5, PadAxis::rightX, 32767);
  s.translator.buttonChanged(5, PadButton::a, true);
  ASSERT_EQ(s.maps.size(), 2u);
  EXPECT_EQ(s.maps[0], (QVariantMap{{"method", "onAxisEvent"}, {"deviceId", qint64(5)}, {"axisId", 17}, {"value", 1.0}}));
  EXPECT_EQ(s.maps[1],
            (QVariantMap{{"method", "onButtonEvent"}, {"deviceId", qint64(5)}, {"keyCode", qint64(96)}, {"action", "down"}}));
}

TEST(GamepadChannelTranslatorTest, TriggersAlsoPressZoomButtonsWithHysteresis) {
  Seen s;
  auto buttonActions = [&] {
    std::vector<QString> out;
    for (auto& m : s.maps)
      if (m["method"] == "onButtonEvent") out.push_back(QString::number(m["keyCode"].toLongLong()) + m["action"].toString());
    return out;
  };
  const int raws[] = {10000, 16384, 20000, 12000, 8000, 17000};  // 0.31 0.5 0.61 0.37 0.24 0.52
  for (int r : raws) s.translator.axisMoved(1, PadAxis::triggerLeft, r);
  EXPECT_EQ(buttonActions(), (std::vector<QString>{"104down", "104up", "104down"}));
}

TEST(GamepadChannelTranslatorTest, UnpluggedDeviceReportsZerosAtOnce) {
  Seen s;
  s.translator.axisMoved(3, PadAxis::leftY, -32768);
  s.translator.axisMoved(3, PadAxis::rightX, 20000);
  s.translator.axisMoved(3, PadAxis::leftX, 0);
  s.translator.buttonChanged(3, PadButton::rightShoulder, true);
  s.translator.axisMoved(4, PadAxis::leftX, 30000);  // another pad stays as it is
  s.maps.clear();
  s.translator.deviceRemoved(3);
  ASSERT_EQ(s.maps.size(), 3u);
  EXPECT_EQ(s.maps[0]["axisId"], 1);
  EXPECT_EQ(s.maps[0]["value"], 0.0);
  EXPECT_EQ(s.maps[1]["axisId"], 17);
  EXPECT_EQ(s.maps[1]["value"], 0.0);
  EXPECT_EQ(s.maps[2]["keyCode"], qint64(103));
  EXPECT_EQ(s.maps[2]["action"], "up");
  for (auto& m : s.maps) EXPECT_EQ(m["deviceId"], qint64(3));
  s.maps.clear();
  s.translator.deviceRemoved(3);  // already forgotten
  EXPECT_TRUE(s.maps.empty());
}

// The SDL layer itself, with SDL's own event queue, over a device folder of the test's:
// without a controller nothing polls, so synthetic controller events pushed into SDL wait;
// a change in the device folder polls at once and then at the idle period until the
// change has settled, and then nothing polls again.
TEST(SdlGamepadChannelTest, PollsSdlOnlyWhileADeviceChangeSettlesWithoutAController) {
  FakeClock clock;
  QTemporaryDir devices;
  ASSERT_TRUE(devices.isValid());
  SdlGamepadChannel channel(clock, SdlGamepadChannel::kPollPeriod, {devices.path()});
  std::vector<QVariantMap> maps;
  std::string error;
  auto sub = channel.listen([&](const QVariant& v) { maps.push_back(v.toMap()); },
                            [&](const std::string& e) { error = e; });
  if (!channel.ready()) GTEST_SKIP() << "SDL game controllers unavailable here: " << error;
  EXPECT_TRUE(error.empty());
  ASSERT_TRUE(channel.watchingDevices());
  clock.advance(Millis(0));  // the first poll, for the controllers plugged in already
  EXPECT_EQ(clock.pendingTimers(), 0u) << "polls with no controller and no device change";

  ASSERT_TRUE(pushAxisMotion(9, SDL_CONTROLLER_AXIS_RIGHTY, -32768));
  clock.advance(Millis(60000));
  EXPECT_TRUE(maps.empty());  // nothing outside a poll

  // A device node appears: the queue is read at once.
  QFile node(devices.filePath(QStringLiteral("event7")));
  ASSERT_TRUE(node.open(QIODevice::WriteOnly));
  node.close();
  ASSERT_TRUE(spinUntil([&] { return !maps.empty(); }, 5000)) << "the device change polled nothing";
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0]["axisId"], 11);
  EXPECT_EQ(maps[0]["deviceId"], qint64(9));
  EXPECT_EQ(maps[0]["value"], -1.0);

  // Then at the idle period while the change settles.
  SDL_Event removed{};
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  removed.cdevice.which = 9;
  ASSERT_EQ(SDL_PushEvent(&removed), 1);
  clock.advance(SdlGamepadChannel::kIdlePollPeriod);
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[1]["axisId"], 11);
  EXPECT_EQ(maps[1]["value"], 0.0);
  clock.advance(SdlGamepadChannel::kPlugSettleTime);
  EXPECT_EQ(clock.pendingTimers(), 0u) << "still polling once the change has settled";

  sub.cancel();  // the last listener shuts SDL's subsystem down
  EXPECT_FALSE(channel.ready());
  EXPECT_FALSE(channel.watchingDevices());
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Where no device folder can be watched, the queue is read at the idle period throughout.
TEST(SdlGamepadChannelTest, PollsAtTheIdlePeriodWhereNoDeviceFolderCanBeWatched) {
  FakeClock clock;
  SdlGamepadChannel channel(clock, SdlGamepadChannel::kPollPeriod, {QStringLiteral("/nonexistent/kelvane-input")});
  std::vector<QVariantMap> maps;
  std::string error;
  auto sub = channel.listen([&](const QVariant& v) { maps.push_back(v.toMap()); },
                            [&](const std::string& e) { error = e; });
  if (!channel.ready()) GTEST_SKIP() << "SDL game controllers unavailable here: " << error;
  EXPECT_FALSE(channel.watchingDevices());
  clock.advance(Millis(0));
  ASSERT_TRUE(pushAxisMotion(4, SDL_CONTROLLER_AXIS_LEFTX, 32767));
  clock.advance(SdlGamepadChannel::kIdlePollPeriod);
  EXPECT_EQ(maps.size(), 1u);
  clock.advance(SdlGamepadChannel::kPlugSettleTime * 4);
  EXPECT_EQ(clock.pendingTimers(), 1u) << "the idle polls stopped";
}

// With a controller open the queue is read at the full poll rate; once it goes, at the
// idle period until its change settles, then not at all.
TEST(SdlGamepadChannelTest, PollsAtTheFullRateOnlyWhileAControllerIsOpen) {
  FakeClock clock;
  QTemporaryDir devices;
  ASSERT_TRUE(devices.isValid());
  SdlGamepadChannel channel(clock, SdlGamepadChannel::kPollPeriod, {devices.path()});
  std::vector<QVariantMap> maps;
  std::string error;
  auto sub = channel.listen([&](const QVariant& v) { maps.push_back(v.toMap()); },
                            [&](const std::string& e) { error = e; });
  if (!channel.ready()) GTEST_SKIP() << "SDL game controllers unavailable here: " << error;
  static_assert(SdlGamepadChannel::kIdlePollPeriod > 2 * SdlGamepadChannel::kPollPeriod);
  clock.advance(Millis(0));
  auto pushAxis = [] {
    return pushAxisMotion(77, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  };

  // Plugged in: its node appears, and the poll that follows opens it.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  if (index < 0) GTEST_SKIP() << "no virtual controller here: " << SDL_GetError();
  QFile node(devices.filePath(QStringLiteral("event3")));
  ASSERT_TRUE(node.open(QIODevice::WriteOnly));
  node.close();
  ASSERT_TRUE(spinUntil([&] { return clock.pendingTimers() > 0; }, 5000)) << "the device change polled nothing";
  clock.advance(SdlGamepadChannel::kIdlePollPeriod);  // opened by now
  maps.clear();
  ASSERT_TRUE(pushAxis());
  clock.advance(SdlGamepadChannel::kPollPeriod);
  EXPECT_FALSE(maps.empty()) << "not polled at the full rate with a controller open";

  // Unplugged: the next poll sees it go, and from then on polls at the idle period.
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  clock.advance(SdlGamepadChannel::kPollPeriod);
  maps.clear();
  ASSERT_TRUE(pushAxis());
  clock.advance(SdlGamepadChannel::kPollPeriod * 2);
  EXPECT_TRUE(maps.empty()) << "still at the full rate after the controller went";
  clock.advance(SdlGamepadChannel::kPlugSettleTime + SdlGamepadChannel::kIdlePollPeriod);
  EXPECT_EQ(clock.pendingTimers(), 0u) << "still polling with no controller";
}

// Where SDL2 cannot be loaded (not installed, or some other library under its name) the
// channel is not ready, tells each listener once why (a held channel: when allowed to
// bring SDL up), and nothing polls: the station runs on without gamepads.
struct UnloadableSdl {
  const char* name;
  std::string library;
  std::string reason;  // in the listener's error
  SdlGamepadChannel::BringUp bringUp;
};

class SdlGamepadChannelWithoutSdl : public ::testing::TestWithParam<UnloadableSdl> {};

TEST_P(SdlGamepadChannelWithoutSdl, RunsOnWithoutGamepadsAndSaysWhy) {
  const UnloadableSdl& row = GetParam();
  const bool held = row.bringUp == SdlGamepadChannel::BringUp::held;
  FakeClock clock;
  QTemporaryDir devices;
  ASSERT_TRUE(devices.isValid());
  SdlGamepadChannel channel(clock, SdlGamepadChannel::kPollPeriod, {devices.path()}, row.library, row.bringUp);
  for (int listen = 0; listen < 2; ++listen) {
    SCOPED_TRACE(listen);
    std::vector<std::string> errors;
    int events = 0;
    auto sub = channel.listen([&](const QVariant&) { ++events; },
                              [&](const std::string& e) { errors.push_back(e); });
    if (held && listen == 0) {
      EXPECT_TRUE(errors.empty()) << "looked for SDL before being allowed to";
      channel.allowBringUp();
    }
    EXPECT_FALSE(channel.ready());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Gamepad input unavailable: SDL2 (" + row.library + ") cannot be loaded: ", 0), 0u)
        << errors[0];
    EXPECT_NE(errors[0].find(row.reason), std::string::npos) << errors[0];
    EXPECT_FALSE(channel.watchingDevices());
    clock.advance(SdlGamepadChannel::kPlugSettleTime);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_EQ(events, 0);
    sub.cancel();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, SdlGamepadChannelWithoutSdl,
    ::testing::Values(UnloadableSdl{"NotInstalled", "libkelvane-no-such-sdl.so.0", "libkelvane-no-such-sdl.so.0",
                                    SdlGamepadChannel::BringUp::atFirstListen},
                      UnloadableSdl{"AnotherLibrary", "libz.so.1", "it has no SDL_SetHint",
                                    SdlGamepadChannel::BringUp::atFirstListen},
                      UnloadableSdl{"NotInstalledHeld", "libkelvane-no-such-sdl.so.0", "libkelvane-no-such-sdl.so.0",
                                    SdlGamepadChannel::BringUp::held}),
    [](const auto& info) { return std::string(info.param.name); });

// A held channel's listener gets nothing and nothing polls until the channel is allowed
// to bring SDL up; then the events queued in SDL meanwhile arrive.
TEST(SdlGamepadChannelTest, HeldChannelLooksForGamepadsOnlyOnceAllowed) {
  FakeClock clock;
  SdlGamepadChannel channel(clock, SdlGamepadChannel::kPollPeriod, {QStringLiteral("/nonexistent/kelvane-input")},
                            SdlGamepadChannel::defaultSdlLibrary(), SdlGamepadChannel::BringUp::held);
  std::vector<QVariantMap> maps;
  std::string error;
  auto sub = channel.listen([&](const QVariant& v) { maps.push_back(v.toMap()); },
                            [&](const std::string& e) { error = e; });
  EXPECT_FALSE(channel.ready());
  EXPECT_EQ(clock.pendingTimers(), 0u);
  EXPECT_TRUE(error.empty());
  channel.allowBringUp();
  if (!channel.ready()) GTEST_SKIP() << "SDL game controllers unavailable here: " << error;
  clock.advance(Millis(0));
  ASSERT_TRUE(pushAxisMotion(5, SDL_CONTROLLER_AXIS_LEFTY, 32767));
  clock.advance(SdlGamepadChannel::kIdlePollPeriod);
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0]["deviceId"], qint64(5));
}

}  // namespace
