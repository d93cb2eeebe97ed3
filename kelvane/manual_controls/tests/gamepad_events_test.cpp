#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kelvane/manual_controls/gamepad_events_service.h"
#include "kelvane/manual_controls/key_event.h"
#include "kelvane/manual_controls/tests/test_support.h"
#include "testkit/src/fake_clock.h"

namespace {

QVariantMap axis(qint64 device, int axisId, QVariant value) {
  return {{"method", "onAxisEvent"}, {"deviceId", device}, {"axisId", axisId}, {"value", value}};
}
QVariantMap button(qint64 device, QVariant key, QString action) {
  return {{"method", "onButtonEvent"}, {"deviceId", device}, {"keyCode", key}, {"action", action}};
}

class ManualChannel : public GamepadChannel {
 public:
  int listens = 0;
  EventHandler handler;
  ErrorHandler onError;
  Subscription listen(EventHandler e, ErrorHandler err) override {
    ++listens;
    handler = std::move(e);
    onError = std::move(err);
    return Subscription([this] { handler = nullptr; });
  }
};

struct Fixture : ::testing::Test {
  ManualChannel channel;
  FakeClock clock;
  KeyEventHub keys{clock};
  GamepadEventsService service{&channel, &keys};
  std::vector<GamepadEvent> events;
  Subscription sub;
  void SetUp() override {
    ASSERT_TRUE(service.initialize().ok());
    sub = service.events().listen([this](const GamepadEvent& e) { events.push_back(e); });
  }
  void send(const QVariant& v) { channel.handler(v); }
};

TEST(GamepadEventText, AxisAndButtonForms) {
  EXPECT_EQ(GamepadEvent::axis(3, 17, 0.5, 0.25).toString(), "Axis[device=3, axis=17, value=0.500, delta=0.250]");
  EXPECT_EQ(GamepadEvent::axis(3, 1, -1, 0).toString(), "Axis[device=3, axis=1, value=-1.000, delta=-1.000]");
  EXPECT_EQ(GamepadEvent::button(7, 104, 1.0, 0.0).toString(), "Button[device=7, key=unknown, value=1.0, delta=1.0]");
  EXPECT_EQ(GamepadEvent::button(7, 104, 0.0, 1.0).toString(), "Button[device=7, key=unknown, value=0.0, delta=-1.0]");
  EXPECT_EQ(toString(GamepadEventType::axis), "GamepadEventType.axis");
  EXPECT_EQ(toString(GamepadEventType::button), "GamepadEventType.button");
}

// Reports of one axis and whether each is emitted, with the previous value it carries.
struct AxisStep {
  double value;
  bool emitted;
  double previous;
};

TEST_F(Fixture, AxisThresholdAgainstLastEmittedValue) {
  const AxisStep steps[] = {
      {0.005, false, 0},   {0.010, false, 0},     {0.015, true, 0},       // drift: emitted once beyond 0.01
      {0.020, false, 0.015}, {0.026, true, 0.015}, {0.034, false, 0.026},  // previous = last emitted
      {0.008, true, 0.026}, {0.0, true, 0.008},   {0.0, false, 0},        // exact 0 always, once
      {-0.5, true, 0},      {-0.5, false, -0.5},
  };
  for (const auto& s : steps) {
    size_t before = events.size();
    send(axis(1, 0, s.value));
    ASSERT_EQ(events.size() - before, s.emitted ? 1u : 0u) << "value " << s.value;
    if (s.emitted) {
      EXPECT_EQ(events.back().value, s.value);
      EXPECT_DOUBLE_EQ(events.back().previousValue, s.previous);
      EXPECT_EQ(events.back().axisId, 0);
      EXPECT_FALSE(events.back().key.has_value());
    }
  }
}

TEST_F(Fixture, DevicesKeepStatesOfTheirOwn) {
  send(axis(1, 2, 0.5));
  send(axis(2, 2, 0.008));  // device 2 starts from 0: not emitted
  send(axis(2, 2, 0.5));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].deviceId, 2);
  EXPECT_EQ(events[1].previousValue, 0.0);
}

TEST_F(Fixture, IntegerAxisValueIsTakenAsDouble) {
  send(axis(1, 0, 1));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value, 1.0);
}

TEST_F(Fixture, ButtonsEmitOnlyStateChanges) {
  send(button(4, 104, "down"));
  send(button(4, 104, "down"));
  send(button(4, 104, "pressed"));  // any other text means released
  send(button(4, 104, "up"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, GamepadEventType::button);
  EXPECT_EQ(events[0].key, 104);
  EXPECT_EQ(events[0].value, 1.0);
  EXPECT_EQ(events[1].value, 0.0);
  EXPECT_EQ(events[1].previousValue, 1.0);
}

TEST_F(Fixture, MalformedEventsAreDropped) {
  LogCapture log;
  const QVariant ignoredSilently[] = {
      QVariant(42),
      QVariant(QVariantMap{{"deviceId", 1}, {"axisId", 0}, {"value", 0.5}}),
      QVariant(QVariantMap{{"method", "onAxisEvent"}, {"deviceId", 1}, {"value", 0.5}}),
      QVariant(QVariantMap{{"method", "onButtonEvent"}, {"deviceId", 1}, {"keyCode", 3}}),
  };
  for (const auto& v : ignoredSilently) send(v);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(log.text(), "");

  send(button(1, "104", "down"));
  send(axis(1, 0, "0.5"));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(log.count("Native event processing error"), 2u);

  send(QVariantMap{{"method", "onTouch"}});
  EXPECT_TRUE(log.contains("Unknown native manual_controls event method: onTouch"));
  // The stream survives.
  send(axis(1, 0, 0.5));
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(Fixture, HeldKeyEmitsOnceAndNeverConsumes) {
  KeyEventHub& hub = keys;
  bool otherSaw = false;
  auto other = hub.addHandler([&](const KeyEvent&) {
    otherSaw = true;
    return false;
  });
  EXPECT_FALSE(hub.press(38, 'a', "a"));
  EXPECT_FALSE(hub.press(38, 'a', "a", true));   // repeats
  EXPECT_FALSE(hub.release(38, 'a', "a", true));  // auto-repeated release: ignored
  EXPECT_FALSE(hub.press(38, 'a', "a", true));
  EXPECT_FALSE(hub.release(38, 'a', "a"));
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  EXPECT_TRUE(otherSaw);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, 'a');
  EXPECT_EQ(events[0].value, 1.0);
  EXPECT_EQ(events[1].value, 0.0);
  EXPECT_EQ(events[1].previousValue, 1.0);
  EXPECT_EQ(events[0].deviceId, GamepadEventsService::keyboardDeviceId(38));
}

TEST_F(Fixture, InitializeTwiceRegistersOnce) {
  ASSERT_TRUE(service.initialize().ok());
  EXPECT_EQ(channel.listens, 1);
  keys.press(10, 'g', "g");
  EXPECT_EQ(events.size(), 1u);  // one key handler
}

TEST_F(Fixture, ChannelErrorIsLoggedAndSubscriptionStays) {
  LogCapture log;
  channel.onError("Gamepad input unavailable: test");
  EXPECT_TRUE(log.contains("EventChannel error"));
  send(axis(1, 0, 0.5));
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(Fixture, DisposeEndsEverything) {
  bool done = false;
  auto s = service.events().listen([](const GamepadEvent&) {}, [&] { done = true; });
  service.dispose();
  EXPECT_TRUE(done);
  EXPECT_FALSE(service.initialized());
  EXPECT_FALSE(channel.handler);
  keys.press(10, 'g', "g");
  EXPECT_TRUE(events.empty());
}

// A key held as an X server delivers its repeats: every 40 ms a release and, at once, a
// press of the same key, neither flagged. For 3 s the key is one press to every handler
// (its presses after the first are repeats) and one button event; shift held beside it
// stays held; the real release reaches the handlers once the bound has passed.
TEST_F(Fixture, AKeyHeldWithTheXServersRepeatIsOnePress) {
  std::vector<KeyEventKind> kinds;
  auto other = keys.addHandler([&](const KeyEvent& e) {
    if (e.logicalKey == 'h') kinds.push_back(e.kind);
    return false;
  });
  keys.press(50, KeyEvent::kShiftLeft, "Shift");
  keys.press(43, 'h', "h");
  for (int t = 0; t < 3000; t += 40) {
    clock.advance(Millis(40));
    keys.release(43, 'h', "h");
    keys.press(43, 'h', "h");
    ASSERT_TRUE(keys.isShiftPressed());
  }
  ASSERT_EQ(events.size(), 2u);  // shift and h, pressed
  EXPECT_EQ(events[1].key, 'h');
  EXPECT_EQ(events[1].value, 1.0);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), KeyEventKind::up), 0);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), KeyEventKind::down), 1);

  keys.release(43, 'h', "h");
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].value, 0.0);
  EXPECT_EQ(kinds.back(), KeyEventKind::up);
  EXPECT_TRUE(keys.isShiftPressed());
}

// A key types or commands as its press did: typed into text (the window's focus takes
// text, or a capture holds the keys) it is no button at all, its X server repeats and
// release included, wherever the focus goes meanwhile; pressed outside text it stays a
// button until its release, which lets the button go also while a field has the focus.
TEST_F(Fixture, AKeyTypedIntoTextIsNoButtonFromItsPressToItsRelease) {
  const struct {
    const char* name;
    bool pressIntoText;
    bool captured;       // a typing hold lives while the key is pressed
    bool repeatIntoText;  // where the focus is at the repeats
    int buttonEvents;    // pressed and released: 2; typed: 0
  } cases[] = {
      {"pressed and repeated on the flight screen", false, false, false, 2},
      {"typed into a field", true, false, true, 0},
      {"typed into a field that lost the focus before the repeats", true, false, false, 0},
      {"taken by a capture", false, true, false, 0},
      {"pressed on the flight screen, repeated into a field it moved to", false, false, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    std::vector<bool> typed;
    auto other = keys.addHandler([&](const KeyEvent& e) {
      typed.push_back(e.typed);
      return false;
    });
    Subscription hold = c.captured ? keys.holdForTyping() : Subscription();
    keys.press(33, 'p', "p", false, c.pressIntoText);
    hold.cancel();
    for (int i = 0; i < 5; ++i) {
      clock.advance(Millis(40));
      keys.release(33, 'p', "p");
      keys.press(33, 'p', "p", false, c.repeatIntoText);
    }
    keys.release(33, 'p', "p");
    clock.advance(HeldBackReleases::kRepeatPairWithin);
    EXPECT_EQ(int(events.size()), c.buttonEvents);
    // Every handler sees every event, marked as the press was.
    ASSERT_EQ(typed.size(), 7u);
    EXPECT_EQ(std::count(typed.begin(), typed.end(), c.buttonEvents == 0), 7);
  }
}

// A release and a press of the same key: one press when the press comes within the bound,
// two presses (with the release between) from the bound on.
struct ReleasePressGap {
  Millis gap;
  bool onePress;
};
class ReleasePressGapTest : public Fixture, public ::testing::WithParamInterface<ReleasePressGap> {};

TEST_P(ReleasePressGapTest, JoinsOnlyWithinTheBound) {
  keys.press(38, 'a', "a");
  keys.release(38, 'a', "a");
  clock.advance(GetParam().gap);
  keys.press(38, 'a', "a");
  std::vector<double> values;
  for (const auto& e : events) values.push_back(e.value);
  const std::vector<double> onePress = {1.0}, twoPresses = {1.0, 0.0, 1.0};
  EXPECT_EQ(values, GetParam().onePress ? onePress : twoPresses);
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, ReleasePressGapTest,
    ::testing::Values(ReleasePressGap{Millis(0), true}, ReleasePressGap{Millis(40), true},
                      ReleasePressGap{HeldBackReleases::kRepeatPairWithin - Millis(1), true},
                      ReleasePressGap{HeldBackReleases::kRepeatPairWithin, false}, ReleasePressGap{Millis(300), false}));

TEST(KeyEventHubTest, ShiftStateFollowsEitherShiftKey) {
  FakeClock clock;
  KeyEventHub hub{clock};
  EXPECT_FALSE(hub.isShiftPressed());
  hub.press(50, KeyEvent::kShiftLeft, "Shift");
  hub.press(62, KeyEvent::kShiftRight, "Shift");
  hub.release(50, KeyEvent::kShiftLeft, "Shift");
  EXPECT_TRUE(hub.isShiftPressed());
  hub.release(62, KeyEvent::kShiftRight, "Shift");
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  EXPECT_FALSE(hub.isShiftPressed());
}

// Every key still held becomes one release, newest first, to every handler; keys already
// released and auto-repeats add nothing.
TEST_F(Fixture, ReleaseAllReleasesEveryHeldKeyButton) {
  std::vector<KeyEvent> seen;
  auto other = keys.addHandler([&](const KeyEvent& e) {
    seen.push_back(e);
    return false;
  });
  keys.press(42, 'g', "g");
  keys.press(50, KeyEvent::kShiftLeft, "Shift");
  keys.press(50, KeyEvent::kShiftLeft, "Shift", true);
  keys.press(25, 'w', "w");
  keys.release(25, 'w', "w");
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  send(button(1, 7, "down"));  // a pad button: the pad reports its own releases
  events.clear();
  seen.clear();

  keys.releaseAll();
  EXPECT_FALSE(keys.isShiftPressed());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, KeyEventKind::up);
  EXPECT_EQ(seen[0].logicalKey, KeyEvent::kShiftLeft);
  EXPECT_EQ(seen[0].physicalKey, 50);
  EXPECT_EQ(seen[1].logicalKey, 'g');
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, KeyEvent::kShiftLeft);
  EXPECT_EQ(events[1].key, 'g');
  EXPECT_EQ(events[1].deviceId, GamepadEventsService::keyboardDeviceId(42));
  for (const auto& e : events) {
    EXPECT_EQ(e.value, 0.0);
    EXPECT_EQ(e.previousValue, 1.0);
  }

  keys.releaseAll();  // nothing held any more
  keys.release(42, 'g', "g");
  EXPECT_EQ(seen.size(), 3u);  // the late release still reaches the handlers...
  EXPECT_EQ(events.size(), 2u);  // ...but changes no button state
  send(button(1, 7, "up"));
  EXPECT_EQ(events.size(), 3u);
}

TEST(KeyEventHubTest, LogicalKeysFromQt) {
  EXPECT_EQ(logicalKeyFromQt(Qt::Key_A, 38), 97);
  EXPECT_EQ(logicalKeyFromQt(Qt::Key_Z, 52), 122);
  EXPECT_EQ(logicalKeyFromQt(Qt::Key_Shift, 50), KeyEvent::kShiftLeft);
  EXPECT_EQ(logicalKeyFromQt(Qt::Key_Shift, 62), KeyEvent::kShiftRight);
  EXPECT_EQ(logicalKeyFromQt(Qt::Key_1, 10), '1');
  EXPECT_GT(logicalKeyFromQt(Qt::Key_Escape, 9), 122);
}

// A key that types a letter of another script is the letter a US keyboard has at its
// place, in the platform's own scan codes; one where a US keyboard has no letter, and a
// function key, keep their own ids.
TEST(KeyEventHubTest, LetterKeysOfOtherScriptsAreTheLettersAtTheirPlace) {
  struct Row {
    const char* what;
    int qtKey;
    uint32_t scanCode;
    ScanCodes codes;
    int64_t logicalKey;
  };
  constexpr int64_t kOwn = -1;  // 2^32 + the Qt key code
  const Row rows[] = {
      {"X, Arabic sad at W", 0x635, 25, ScanCodes::xkb, 'w'},
      {"X, Arabic dad at Q", 0x636, 24, ScanCodes::xkb, 'q'},
      {"X, Arabic yeh at D", 0x64A, 40, ScanCodes::xkb, 'd'},
      {"X, Arabic teh marbuta at M", 0x629, 58, ScanCodes::xkb, 'm'},
      {"X, Cyrillic ve at D", 0x412, 40, ScanCodes::xkb, 'd'},
      {"X, Arabic tanween fath (shift) at W", 0x64B, 25, ScanCodes::xkb, 'w'},
      {"X, Arabic lam-alef ligature (shift) at T", 0xFEF9, 28, ScanCodes::xkb, 't'},
      {"Windows, Arabic sad at W", 0x635, 0x11, ScanCodes::pcSet1, 'w'},
      {"Windows, Arabic teh marbuta at M", 0x629, 0x32, ScanCodes::pcSet1, 'm'},
      {"X, Arabic kaf at the semicolon key", 0x643, 47, ScanCodes::xkb, kOwn},
      {"X, Arabic-Indic digit one at 1", 0x661, 10, ScanCodes::xkb, kOwn},
      {"X, F5", Qt::Key_F5, 71, ScanCodes::xkb, kOwn},
      {"X, the bracket an Arabic D types with shift", Qt::Key_BracketRight, 40, ScanCodes::xkb, ']'},
      {"X, a Latin letter keeps its letter wherever it stands", Qt::Key_A, 24, ScanCodes::xkb, 'a'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int64_t expected = row.logicalKey == kOwn ? (int64_t(1) << 32) + row.qtKey : row.logicalKey;
    EXPECT_EQ(logicalKeyFromQt(row.qtKey, row.scanCode, row.codes), expected);
  }
}

}  // namespace

#include <QKeyEvent>

namespace {

// Shift held since the press changes what an Arabic key types: its release is still the
// release of the key it was pressed as, so nothing stays held.
TEST(KeyEventHubTest, AHeldKeyIsReleasedAsTheKeyItWasPressedAs) {
  FakeClock clock;
  KeyEventHub keys(clock);
  std::vector<KeyEvent> seen;
  Subscription sub = keys.addHandler([&](const KeyEvent& e) {
    seen.push_back(e);
    return false;
  });
  keys.press(25, 'w', "\u0635");
  keys.press(50, KeyEvent::kShiftLeft, "Shift");
  keys.press(25, ']', "]");  // an unflagged repeat under shift
  keys.release(25, ']', "]");
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  keys.release(50, KeyEvent::kShiftLeft, "Shift");
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  EXPECT_FALSE(keys.anyKeyHeld());
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[2].kind, KeyEventKind::down);  // the hub never saw the first release: a second press
  EXPECT_EQ(seen[2].logicalKey, 'w');
  EXPECT_EQ(seen[3].kind, KeyEventKind::up);
  EXPECT_EQ(seen[3].logicalKey, 'w');
}

TEST(KeyEventHubTest, QtKeyEventsBecomeHubInput) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, 25, 0, 0, "w");
  auto in = keyInputFromQt(press);
  ASSERT_TRUE(in);
  EXPECT_TRUE(in->press);
  EXPECT_FALSE(in->autoRepeat);
  EXPECT_EQ(in->logicalKey, 'w');
  EXPECT_EQ(in->physicalKey, 25);
  EXPECT_EQ(in->label, "w");
  QKeyEvent repeatedRelease(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier, 25, 0, 0, "w", true);
  EXPECT_FALSE(keyInputFromQt(repeatedRelease));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier, 25, 0, 0, "w");
  ASSERT_TRUE(keyInputFromQt(release));
  EXPECT_FALSE(keyInputFromQt(release)->press);
}

}  // namespace
