// The read-outs' state objects over stand-in holders: the telemetry box's texts and when
// it rebuilds, the status and warning badges, the zoom read-out and the notifications'
// peek, all on the fake clock; and when the heading tape repaints.
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QSignalSpy>

#include "kelvane/app/flight/telemetry/state/box_state.h"
#include "kelvane/app/flight/telemetry/state/compass_state.h"
#include "testkit/src/fake_clock.h"
#include "kelvane/app/flight/telemetry/state/notifications_state.h"

using namespace std::chrono_literals;

namespace {

// Each row compares the whole struct at once, so one wrong text or flag fails it, and the row's
// name in the message tells which.
TEST(TelemetryBoxTexts, Table) {
  struct Case {
    const char* name;
    TelemetryBoxFields fields;
    TelemetryBoxTexts texts;
  };
  // The altitude label is passed in because it does not turn to dashes with the figures: it names
  // the source even while the value is missing.
  const auto dashes = [](const char* label) {
    return TelemetryBoxTexts{"   --", "   --", "   --", "   --", label, "   --", "   --", "", false};
  };
  TelemetryBoxFields full;
  // Current and temperature come in hundredths: -310 reads -3.1 and 2550 reads 25.5. Speed is
  // turned from m/s to km/h, 12.5 * 3.6 = 45.0, while the vertical speed stays in m/s. Numbers are
  // padded on the left to five characters, as in "  100" beside "123.5".
  full.batC = -310;
  full.batLevel = 100;
  full.batTemp = 2550;
  full.horizontalSpeedMs = 12.5;
  full.verticalSpeedMs = -1.26;
  full.alt = Alt{123.45, AltSource::rangefinder};
  full.elapsed = std::optional<Micros>(Micros(3600s));
  // Going offline dashes the six measured figures only. The altitude's source and the flight clock
  // stay as they were.
  TelemetryBoxFields offline = full;
  offline.online = false;
  // An elapsed time without a value empties the clock's text and clears the flag after it. The
  // measured figures are untouched.
  TelemetryBoxFields noFlight = full;
  noFlight.elapsed = std::optional<Micros>();
  const std::vector<Case> cases{
      {"no aircraft", {}, dashes("ALT()")},
      {"full", full, {" 45.0", " -1.3", "  100", "123.5", "ALT(GND RNG)", " 25.5", " -3.1", "1:00:00", true}},
      {"offline", offline, {"   --", "   --", "   --", "   --", "ALT(GND RNG)", "   --", "   --", "1:00:00", true}},
      {"armed without a start", noFlight,
       {" 45.0", " -1.3", "  100", "123.5", "ALT(GND RNG)", " 25.5", " -3.1", "", false}},
  };
  for (const Case& c : cases) EXPECT_EQ(telemetryBoxTexts(c.fields), c.texts) << c.name;
  // Both results fit the smaller argument divided by 1040: 1040 / 1040 = 1.0, and with an
  // unbounded first argument 2080 / 1040 = 2.0.
  EXPECT_DOUBLE_EQ(telemetryBoxScale(1040, 1920), 1.0);
  EXPECT_DOUBLE_EQ(telemetryBoxScale(INFINITY, 2080), 2.0);
}

// Temperature and current are in hundredths, as the message carries them. The casts narrow without
// a check, so keep the level within 0 to 255 and the other two within 16 signed bits.
VehicleStatus statusWith(int level, int temp, int current) {
  VehicleStatus s;
  s.bat_level = uint8_t(level);
  s.bat_temp = int16_t(temp);
  s.bat_c = int16_t(current);
  return s;
}

// The box is given the addresses of the holders, so it must stay the last member: it is then built
// after them and destroyed before them. The stream holders start with no value at all, while
// position and altitude start with an empty one.
struct BoxInputs {
  StreamHolder<VehicleStatus> status;
  ValueHolder<std::optional<VehiclePositionData>> position{std::nullopt};
  StreamHolder<bool> online;
  ValueHolder<Alt> alt{Alt{}};
  StreamHolder<std::optional<Micros>> elapsed;
  TelemetryBox box{{&status, &position, &online, &alt, &elapsed}};
};

TEST(TelemetryBox, ShowsBeforeTheFirstOnlineFlagAndDashesWhileOffline) {
  BoxInputs in;
  in.status.addData(statusWith(80, 2550, -310));
  EXPECT_EQ(in.box.battery(), "   80");  // no online flag yet: counts as online
  in.online.addData(false);
  EXPECT_EQ(in.box.battery(), "   --");
  EXPECT_EQ(in.box.batteryTemp(), "   --");
  in.online.addData(true);
  // No new status was sent in between: the dashes only covered the last one, which shows again as
  // soon as the flag returns.
  EXPECT_EQ(in.box.battery(), "   80");
  EXPECT_EQ(in.box.current(), " -3.1");
  in.status.restart();  // loading: the status is not taken
  EXPECT_EQ(in.box.battery(), "   --");
}

TEST(TelemetryBox, RebuildsOnlyWhenAWatchedFieldChanges) {
  BoxInputs in;
  in.status.addData(statusWith(80, 2550, -310));
  // The first status rebuilds the box by right, so the count is taken after it, and the signal is
  // connected after it too.
  const int before = in.box.rebuilds();
  int notified = 0;
  QObject::connect(&in.box, &TelemetryBox::changed, [&] { ++notified; });
  VehicleStatus other = statusWith(80, 2550, -310);
  other.gnss_sats = 17;  // not shown in the box
  other.bat_v = 16000;
  in.status.addData(other);
  EXPECT_EQ(in.box.rebuilds(), before);
  EXPECT_EQ(notified, 0);
  // One step of the level, 80 to 79, is a change in a watched field and gives exactly one signal.
  in.status.addData(statusWith(79, 2550, -310));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(in.box.battery(), "   79");
}

// The aircraft's heading jitters in its last digits with every position message: the
// tape is repainted only once the heading it last drew is far enough off to move it by a
// twentieth of a pixel, and then draws the new heading.
TEST(HeadingTape, RepaintsOnlyWhenTheHeadingMovesTheTape) {
  // The tape is a child item on the stack. Declared after the window, it is destroyed first and
  // leaves its parent, so the window does not delete it a second time.
  QQuickWindow window;
  window.resize(540, 100);
  HeadingTape tape(window.contentItem());
  tape.setHeadingDeg(45);  // before the tape has a width, as QML may set it
  tape.setSize(QSizeF(540, 100));  // 540 px over 180 degrees: 3 px a degree
  EXPECT_DOUBLE_EQ(tape.drawnHeadingDeg(), 45);
  // Grabbing renders a frame there and then. This one takes the first paint out of the way, so
  // that later counts show only what a new heading causes.
  window.show();
  (void)window.grabWindow();
  // The rows run in order on one tape: each starts from the heading the row before it left drawn,
  // so moving or removing a row changes what the next ones test.
  struct Case {
    double headingDeg;
    bool repainted;
    double drawnDeg;
  };
  // At 3 px a degree the twentieth of a pixel is about 0.0167 degrees. The distance is measured
  // from the drawn heading, not the last one set: 45.02 is 0.01 degrees past 45.01 but 0.02 past
  // the drawn 45, so it repaints. From 359.99 to 0.005 the short way round is 0.015 degrees, just
  // too little.
  for (const Case& c : std::vector<Case>{{45.003, false, 45},      // 0.009 px
                                         {45.01, false, 45},       // 0.03 px from what is drawn
                                         {45.02, true, 45.02},     // 0.06 px: the small steps add up
                                         {45.0, true, 45.0},
                                         {359.99, true, 359.99},
                                         {0.005, false, 359.99},   // across north: 0.045 px
                                         {0.5, true, 0.5}}) {
    SCOPED_TRACE(c.headingDeg);
    // The count is read before the heading is set and compared after a forced frame. It need only
    // grow, so the test does not depend on how many paints one frame takes.
    const int paints = tape.paints();
    tape.setHeadingDeg(c.headingDeg);
    (void)window.grabWindow();
    EXPECT_EQ(tape.paints() > paints, c.repainted);
    EXPECT_DOUBLE_EQ(tape.drawnHeadingDeg(), c.drawnDeg);
  }
  // A change of scale draws the present heading.
  tape.setHeadingDeg(0.51);
  // The step from 0.5 to 0.51 is 0.03 px, too small to repaint by itself, so the new scale is what
  // brings 0.51 in. The drawn heading is up to date without another frame.
  tape.setScaleB(1.5);
  EXPECT_DOUBLE_EQ(tape.drawnHeadingDeg(), 0.51);
}

TEST(FlightStatusBadges, ArmAirAndMode) {
  ValueHolder<bool> armed(false);
  ValueHolder<bool> onGround(true);
  StreamHolder<VehicleStatus> status;
  // The badges read the three holders through pointers, so the holders are declared first and
  // outlive them.
  FlightStatusBadges badges(&armed, &onGround, &status);
  EXPECT_FALSE(badges.armed());
  EXPECT_FALSE(badges.inAir());
  // With no status received the name is also NONE, but inactive. Only modeActive() tells this from
  // the unnamed mode 9 further down.
  EXPECT_EQ(badges.modeName(), "NONE");
  EXPECT_FALSE(badges.modeActive());
  VehicleStatus pos;
  pos.current_mode = 3;
  status.addData(pos);
  armed.set(true);
  EXPECT_TRUE(badges.armed());
  // Arming alone does not put the aircraft in the air: the ground flag still holds it down.
  EXPECT_FALSE(badges.inAir());
  EXPECT_EQ(badges.modeName(), "POS");
  EXPECT_TRUE(badges.modeActive());
  pos.current_mode = 9;
  status.addData(pos);
  EXPECT_EQ(badges.modeName(), "NONE");
  EXPECT_TRUE(badges.modeActive());  // 9 is a mode value, shown as an active NONE
  onGround.set(false);
  EXPECT_TRUE(badges.inAir());
}

TEST(WarningBadges, StylesByLevelAndOnlyChangedRowsNotify) {
  struct Case {
    WarnLevel level;
    const char* fill;
    const char* text;
    double opacity;
  };
  for (const Case& c : std::vector<Case>{{WarnLevel::none, "#FF656565", "#FFFFFFFF", 0.5},
                                         {WarnLevel::low, "#FFE1DA3D", "#FF000000", 1.0},
                                         {WarnLevel::mid, "#FFFF9F57", "#FFFFFFFF", 1.0},
                                         {WarnLevel::max, "#FFE85353", "#FFFFFFFF", 1.0}}) {
    const WarningBadges::Style style = WarningBadges::styleOf(c.level);
    EXPECT_EQ(colorText(style.fill), c.fill);
    EXPECT_EQ(colorText(style.text), c.text);
    EXPECT_DOUBLE_EQ(style.opacity, c.opacity);
  }
  // Default levels are all none, which is why every row below starts at half opacity.
  ValueHolder<WarningLevels> levels(WarningLevels{});
  WarningBadges badges(&levels);
  ASSERT_EQ(badges.rowCount(), 8);
  const char* texts[] = {"BAT", "SEN", "CLB", "DEV", "GPS", "COM", "ALT", "MAN"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(badges.data(badges.index(i), WarningBadges::TextRole).toString(), texts[i]);
    EXPECT_DOUBLE_EQ(badges.data(badges.index(i), WarningBadges::OpacityRole).toDouble(), 0.5);
  }
  // Only the first row of each signal is kept. A single signal spanning rows 0 to 5 would record
  // just 0 and fail, so the model has to report BAT (0) and COM (5) separately.
  std::vector<int> changedRows;
  QObject::connect(&badges, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex&) { changedRows.push_back(from.row()); });
  WarningLevels next;
  next.bat = WarnLevel::max;
  next.com = WarnLevel::low;
  levels.set(next);
  EXPECT_EQ(changedRows, (std::vector<int>{0, 5}));
}

TEST(ZoomReadout, OnlyWithAPresentGimbalStatus) {
  StreamHolder<GimbalCameraStatus> gimbal;
  ZoomReadout zoom(&gimbal);
  EXPECT_FALSE(zoom.visible());
  GimbalCameraStatus s;
  // Zoom is in hundredths: 250 reads 2.5.
  s.zoom = 250;
  gimbal.addData(s);
  EXPECT_TRUE(zoom.visible());
  EXPECT_EQ(zoom.factor(), "2.5");
  // An error after good data hides the read-out: the last zoom is not kept on show.
  gimbal.addError(makeInternalError("stream failed"));
  EXPECT_FALSE(zoom.visible());
}

PilotNotification alert(const char* id, const char* text = "text",
                        PilotNotificationLevel level = PilotNotificationLevel::max) {
  return {id, text, level};
}

// An alert is new when its id is not in the previous list, and the last new one in list order is
// chosen. Text is not compared, so a countdown that rewrites its alert does not peek again.
TEST(NotificationToPeek, Table) {
  using List = std::vector<PilotNotification>;
  const List a{alert("a")}, ab{alert("a"), alert("b")}, abc{alert("a"), alert("b"), alert("c")};
  struct Case {
    const char* name;
    // Null stands for no list before this one, and then every alert counts as new.
    const List* previous;
    List next;
    bool expanded;
    std::optional<std::string> peek;
  };
  const std::vector<Case> cases{
      {"first list", nullptr, a, false, "a"},
      {"two raised at once: the later", &a, abc, false, "c"},
      {"nothing new", &ab, ab, false, std::nullopt},
      {"same id, new text", &a, {alert("a", "Landing in 3 s")}, false, std::nullopt},
      {"expanded", &a, ab, true, std::nullopt},
      {"empty", &a, {}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto peek = notificationToPeek(c.previous, c.next, c.expanded);
    EXPECT_EQ(peek ? std::optional<std::string>(peek->id) : std::nullopt, c.peek) << c.name;
  }
}

TEST(PilotNotificationsState, PeeksTwoSecondsRestartsAndNeverWhileExpanded) {
  FakeClock clock;
  ValueHolder<std::vector<PilotNotification>> list(std::vector<PilotNotification>{});
  PilotNotificationsState state(&list, clock);
  EXPECT_FALSE(state.shown());
  list.set({alert("drone_offline", "Aircraft offline")});
  EXPECT_TRUE(state.peeking());
  EXPECT_EQ(state.peekText(), "Aircraft offline");
  // The second alert arrives 1000 ms into the first peek and starts the two seconds afresh. The
  // peek therefore ends 3000 ms after the first alert, and the 1999 ms and 1 ms steps pin that to
  // the millisecond.
  clock.advance(1000ms);
  list.set({alert("drone_offline", "Aircraft offline"), alert("fence", "Near the fence", PilotNotificationLevel::mid)});
  EXPECT_EQ(state.peekText(), "Near the fence");
  EXPECT_EQ(state.peekTextColor(), "#FFFFFFFF");
  clock.advance(1999ms);
  EXPECT_TRUE(state.peeking());  // restarted at the new alert
  clock.advance(1ms);
  EXPECT_FALSE(state.peeking());

  // The new "landing" id starts another peek, so that expanding has a running one to cut short.
  list.set({alert("drone_offline"), alert("fence"), alert("landing")});
  state.toggleExpanded();
  EXPECT_FALSE(state.peeking());
  list.set({alert("drone_offline"), alert("fence"), alert("landing"), alert("obstacle")});
  EXPECT_FALSE(state.peeking());
  list.set({});
  EXPECT_TRUE(state.shown());  // expanded: "No active alerts" over the toggle
  EXPECT_EQ(state.count(), 0);
  state.toggleExpanded();
  EXPECT_FALSE(state.shown());
  // The clock has not moved since the "landing" peek began, so a timer merely ignored would still
  // be pending here. Expanding has to cancel it.
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(PilotNotificationsState, APeekedAlertThatClearsStaysUntilItsEnd) {
  FakeClock clock;
  ValueHolder<std::vector<PilotNotification>> list(std::vector<PilotNotification>{});
  PilotNotificationsState state(&list, clock);
  list.set({alert("fence", "Near the fence")});
  // The peek outlives its alert: clearing the list neither ends it early nor changes its two
  // seconds.
  list.set({});
  EXPECT_TRUE(state.peeking());
  clock.advance(2000ms);
  EXPECT_FALSE(state.peeking());
  state.release();
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Over the station's own provider, which hands over a new list at every status message:
// a status that raises or clears nothing changes nothing shown, so the widget's bindings
// are not re-evaluated 50 times a second in flight; a list that differs still notifies.
TEST(PilotNotificationsState, NotifiesOnlyWhenTheListOrThePeekChanges) {
  FakeClock clock;
  StreamHolder<bool> online;
  StreamHolder<VehicleStatus> status;
  PilotNotificationsProvider provider(online, status);
  PilotNotificationsState state(&provider, clock);
  // Both spies are connected before the first status, so their counts include it.
  QSignalSpy changed(&state, &PilotNotificationsState::changed);
  QSignalSpy resets(&state, &QAbstractItemModel::modelReset);
  VehicleStatus s;
  s.autoland_delay = 255;
  s.obstacle_status_range = ObstacleStatusEnum::stop;
  status.addData(s);
  ASSERT_EQ(state.count(), 1);
  EXPECT_TRUE(state.peeking());
  // The new list and the peek it starts are reported by one signal together, not one each.
  EXPECT_EQ(changed.count(), 1);
  for (int n = 0; n < 5; ++n) {
    s.bat_v = uint16_t(16420 + n);  // jitter below anything shown
    status.addData(s);
  }
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(resets.count(), 1);
  online.addData(false);  // the offline notice joins the list
  EXPECT_EQ(state.count(), 2);
  EXPECT_EQ(changed.count(), 2);
  // The offline notice restarted the peek, so the full duration runs from here. Its end changes
  // what is shown though the list stays the same, hence the third signal.
  clock.advance(PilotNotificationsState::peekDuration);
  EXPECT_FALSE(state.peeking());
  EXPECT_EQ(changed.count(), 3);
}

}  // namespace
