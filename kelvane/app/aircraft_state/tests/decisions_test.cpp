/*
 * Checks the decision functions behind the displayed aircraft values: position conversion,
 * altitude, link quality, warning levels, pilot notifications and colours. They are called
 * directly on hand-built messages, with no link, clock or holder in between. Where a test walks a
 * table, the boundary values sit next to each other in it, and either the row index or the input
 * is added to a failure's output. The altitude correction is the one piece of state carried from
 * call to call; the caller owns it, so a test decides whether cases share it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "kelvane/app/aircraft_state/telemetry_quality.h"
#include "kelvane/app/aircraft_state/vehicle_position_data.h"
#include "kelvane/app/aircraft_state/warning_levels.h"

namespace {

constexpr int32_t U = kUnavailable;

// ---- position conversion ----

struct AttitudeCase {
  // Scalar part first: {32767, 0, 0, 0} is no rotation. It is a vector so that a case can hold too
  // few elements.
  std::vector<int16_t> q;
  double heading, roll, pitch;
};

class AttitudeTest : public ::testing::TestWithParam<AttitudeCase> {};

TEST_P(AttitudeTest, AnglesFromTheScaledQuaternion) {
  const AttitudeCase& c = GetParam();
  VehiclePositionFields f;
  f.attQNed = c.q;
  VehiclePositionData d = toVehiclePositionData(f);
  // The scaled integers only approximate values such as the square root of one half, so angles are
  // compared within 0.005 degrees.
  EXPECT_NEAR(d.headingDeg, c.heading, 5e-3);
  EXPECT_NEAR(d.rollDeg, c.roll, 5e-3);
  EXPECT_NEAR(d.pitchDeg, c.pitch, 5e-3);
  // Heading is half-open, 0 up to but not including 360: a turn of -90 degrees must come out as
  // 270.
  EXPECT_GE(d.headingDeg, 0.0);
  EXPECT_LT(d.headingDeg, 360.0);
}

// In the unnormalised case the pitch argument is 2 * (1 * 1) = 2, clamped to 1, hence 90 degrees.
// Its roll of 180 comes from the denominator 1 - 2 * (0 + 1) = -1, since atan2(0, -1) is 180
// degrees.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttitudeTest,
    ::testing::Values(AttitudeCase{{23170, 0, 0, 23170}, 90, 0, 0}, AttitudeCase{{23170, 0, 0, -23170}, 270, 0, 0},
                      AttitudeCase{{32767, 0, 0, 0}, 0, 0, 0},
                      // 90 degrees about x: roll +90 by the unit-quaternion denominator.
                      AttitudeCase{{23170, 23170, 0, 0}, 0, 90, 0},
                      // Pitch argument above 1 (unnormalised) is clamped, not NaN.
                      AttitudeCase{{32767, 0, 32767, 0}, 0, 180, 90},
                      // Three elements: no attitude.
                      AttitudeCase{{23170, 0, 0}, 0, 0, 0}, AttitudeCase{{}, 0, 0, 0}));

TEST(VehiclePositionConversion, UnavailableMarkersAndUnits) {
  // Inputs are integers in 1e-7 degree, millimetres and millimetres per second; the expected
  // values are in degrees, metres and metres per second. An empty optional means the field must be
  // absent, not zero.
  struct Case {
    int32_t lat, lon, homeLat, homeLon, altEl, altGnd;
    std::vector<int32_t> vel;
    std::optional<double> latDeg, lonDeg, homeLatDeg, homeLonDeg, altMsl, altGnd_, ground, vertical;
  };
  // Velocity is north, east, down. In the first row 3000 and 4000 give a ground speed of 5.0, and
  // -1000 down is a climb of 1.0. The two speeds fail separately: with the east component
  // unavailable only the vertical one remains. Zero coordinates are a valid position, so absence
  // must be decided by the marker and not by zero.
  const std::vector<Case> cases = {
      {515000000, -1234567, 515100000, -1200000, 123456, 2500, {3000, 4000, -1000},
       51.5, -0.1234567, 51.51, -0.12, 123.456, 2.5, 5.0, 1.0},
      // Latitude unavailable: no position at all, even with a valid longitude.
      {U, 1000000, U, 5, U, U, {3000, U, -1000},
       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1.0},
      {1, U, 1, U, 0, 0, {U, 4000, U}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.0, 0.0,
       std::nullopt, std::nullopt},
      // Two velocity components: ground speed only; one: neither.
      {0, 0, 0, 0, -5000, 0, {3000, -4000}, 0.0, 0.0, 0.0, 0.0, -5.0, 0.0, 5.0, std::nullopt},
      {0, 0, 0, 0, 0, 0, {3000}, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, std::nullopt, std::nullopt},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    // The last, empty list is the attitude, which this table does not judge.
    VehiclePositionFields f{c.lat, c.lon, c.homeLat, c.homeLon, c.altEl, c.altGnd, c.vel, {}};
    VehiclePositionData d = toVehiclePositionData(f);
    auto near = [](std::optional<double> got, std::optional<double> want) {
      // Presence is compared before the value is read. A failed ASSERT inside the lambda returns
      // only from the lambda, so the remaining fields of the row are still checked.
      ASSERT_EQ(got.has_value(), want.has_value());
      if (want) {
      EXPECT_NEAR(*got, *want, 1e-9);
    }
    };
    near(d.latDeg, c.latDeg);
    near(d.lonDeg, c.lonDeg);
    near(d.homeLatDeg, c.homeLatDeg);
    near(d.homeLonDeg, c.homeLonDeg);
    near(d.altMslM, c.altMsl);
    near(d.altGndM, c.altGnd_);
    near(d.horizontalSpeedMs, c.ground);
    near(d.verticalSpeedMs, c.vertical);
  }
}

TEST(VehiclePositionConversion, WireMessageUsesHomeAndFixedLists) {
  VehiclePosition m;
  m.lat = 100000000;
  m.lon = 200000000;
  // A home latitude without its longitude is useless, so both home values must be absent, while
  // the aircraft's own position is unaffected.
  m.home_lla.lat = 110000000;
  m.home_lla.lon = U;
  m.alt_el = U;
  m.alt_gnd = 1500;
  // Down is positive on the wire, so 2000 there is a descent, reported as -2.0.
  m.vel_ned = {0, 0, 2000};
  m.att_q_ned = {23170, 0, 0, 23170};
  VehiclePositionData d = toVehiclePositionData(m);
  EXPECT_DOUBLE_EQ(*d.latDeg, 10.0);
  EXPECT_DOUBLE_EQ(*d.lonDeg, 20.0);
  EXPECT_FALSE(d.homeLatDeg);
  EXPECT_FALSE(d.homeLonDeg);
  EXPECT_FALSE(d.altMslM);
  EXPECT_DOUBLE_EQ(*d.altGndM, 1.5);
  EXPECT_DOUBLE_EQ(*d.verticalSpeedMs, -2.0);
  EXPECT_NEAR(d.headingDeg, 90.0, 5e-3);
}

// ---- displayed altitude ----

VehiclePositionData altitudes(std::optional<double> msl, std::optional<double> gnd) {
  VehiclePositionData d;
  d.altMslM = msl;
  d.altGndM = gnd;
  return d;
}

TEST(VehicleAlt, FirstApplicableRuleWins) {
  struct Case {
    std::optional<VehiclePositionData> data;
    std::optional<double> terrain;
    Alt want;
  };
  // The order of the rules: no data gives none; a rangefinder reading wins over everything else;
  // without it a missing ellipsoid altitude gives none; without terrain the ellipsoid altitude is
  // shown as it is; with terrain the height is ellipsoid minus terrain minus correction, here 150
  // - 100 - 0 = 50.
  const std::vector<Case> cases = {
      {std::nullopt, 100.0, {std::nullopt, AltSource::none}},
      // Rangefinder shown even without the ellipsoid altitude.
      {altitudes(std::nullopt, 4.0), std::nullopt, {4.0, AltSource::rangefinder}},
      {altitudes(150.0, 4.0), 100.0, {4.0, AltSource::rangefinder}},
      {altitudes(std::nullopt, std::nullopt), 100.0, {std::nullopt, AltSource::none}},
      {altitudes(150.0, std::nullopt), std::nullopt, {150.0, AltSource::ell}},
      // Correction not learnt yet: 0.
      {altitudes(150.0, std::nullopt), 100.0, {50.0, AltSource::terrainProvider}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // A new correction for each row. If it were shared, the third row would teach 150 - 100 - 4 =
    // 46 and the last row would give 4 instead of 50.
    AltitudeCorrection correction;
    Alt got = computeVehicleAlt(cases[i].data, cases[i].terrain, correction);
    EXPECT_EQ(got.source, cases[i].want.source);
    ASSERT_EQ(got.value.has_value(), cases[i].want.value.has_value());
    if (got.value) {
      EXPECT_NEAR(*got.value, *cases[i].want.value, 1e-9);
    }
  }
}

TEST(VehicleAlt, CorrectionLearntFromRangefinderCarriesHeightAboveGroundOn) {
  // Both calls below use this one object: the first learns the offset while it shows the
  // rangefinder, the second subtracts it, 200 - 100 - 45 = 55.
  AltitudeCorrection correction;
  // Ellipsoid 147 m over terrain 100 m with the rangefinder reading 2 m: datum offset 45 m.
  EXPECT_EQ(computeVehicleAlt(altitudes(147.0, 2.0), 100.0, correction).source, AltSource::rangefinder);
  ASSERT_TRUE(correction.learnt());
  EXPECT_NEAR(correction.value(), 45.0, 1e-9);
  // Rangefinder out of range at 200 m ellipsoid over the same terrain: 55 m above ground.
  Alt alt = computeVehicleAlt(altitudes(200.0, std::nullopt), 100.0, correction);
  EXPECT_EQ(alt.source, AltSource::terrainProvider);
  EXPECT_NEAR(*alt.value, 55.0, 1e-9);
  // Without terrain nothing is learnt.
  AltitudeCorrection fresh;
  (void)computeVehicleAlt(altitudes(147.0, 2.0), std::nullopt, fresh);
  // The rangefinder reading is there, but with no terrain height to compare it with there is no
  // offset to derive.
  EXPECT_FALSE(fresh.learnt());
}

// ---- link quality ----

TEST(TelemetryQuality, IntervalRules) {
  struct Case {
    int64_t lost, received, skipped, pLost, pReceived, pSkipped;
    std::optional<double> want;
  };
  // Only differences count: in the first row two packets were lost in total but none in this
  // interval, so the figure is 100. In the last row 10 received and 10 lost give 50. Where the
  // lost counter went back, -20 + 10 = -10 leaves nothing expected and gives 0, although ten
  // packets arrived.
  const std::vector<Case> cases = {
      {2, 150, 0, 2, 100, 0, 100.0},
      {50, 150, 0, 0, 100, 0, 50.0},
      {0, 104, 0, 0, 100, 0, std::nullopt},  // four packets: no figure
      {0, 10, 0, 0, 150, 0, 0.0},            // counters restarted
      {0, 150, 45, 0, 100, 0, 100.0},        // 100 * 50 / 5 = 1000, clamped
      {0, 100, 0, 0, 100, 0, 0.0},           // nothing expected
      {0, 110, 6, 0, 100, 0, std::nullopt},  // four useful packets among ten
      {0, 110, 0, 20, 100, 0, 0.0},          // lost counter went back: nothing expected
      {10, 110, 0, 0, 100, 0, 50.0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    auto got = calculateTelemetryQuality(c.lost, c.received, c.skipped, c.pLost, c.pReceived, c.pSkipped);
    // No figure and a figure of 0 are different answers, so presence is checked before the value.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.want);
    }
  }
}

// ---- warning levels ----

VehicleStatus status(uint8_t level = 80, uint8_t batFlags = 0, int16_t socketTemp = 3500) {
  VehicleStatus s;
  s.bat_level = level;
  s.bat_flags = BatteryFlagsBrief(batFlags);
  s.bat_socket_temp = socketTemp;
  s.gnss_fix = GnssSolutionType::standalone;
  s.current_mode = 11;
  // With 255 no auto-landing notification is built; a value of 0, which the notification test sets
  // on purpose, would add one.
  s.autoland_delay = 255;
  return s;
}

TEST(WarningLevelsTable, Battery) {
  struct Case {
    VehicleStatus s;
    WarnLevel want;
  };
  // The charge limits belong to the worse level: 50 is already mid and 25 already max. Charge,
  // flags and socket temperature are judged separately and the worst result wins, so hot at 20
  // percent is max and hot at 30 percent stays mid.
  const std::vector<Case> cases = {
      {status(51), WarnLevel::none}, {status(50), WarnLevel::mid},  {status(26), WarnLevel::mid},
      {status(25), WarnLevel::max},  {status(0), WarnLevel::max},
      {status(80, 1 << 0), WarnLevel::mid},   // hot
      {status(30, 1 << 0), WarnLevel::mid},   // hot and low: still mid
      {status(20, 1 << 0), WarnLevel::max},
      {status(80, 1 << 2), WarnLevel::max},   // internal error
      {status(80, 1 << 3), WarnLevel::max},   // misusage
      {status(80, 1 << 1 | 1 << 4 | 1 << 5), WarnLevel::none},  // cold, charge, warning: no level
      {status(80, 0, 9999), WarnLevel::none}, {status(80, 0, 10000), WarnLevel::max},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(batteryWarnLevel(&cases[i].s), cases[i].want);
  }
  // No status yet is not a fault: a null pointer gives no level.
  EXPECT_EQ(batteryWarnLevel(nullptr), WarnLevel::none);
}

TEST(WarningLevelsTable, Communication) {
  struct Case {
    std::optional<double> from, to;
    WarnLevel want;
  };
  // The lower of the two figures decides: 75 and below is max, above 75 up to 80 is mid. Both
  // figures are needed, so one missing gives no level even when the other is as low as 10.
  const std::vector<Case> cases = {
      {90, 78, WarnLevel::mid},          {90, 75, WarnLevel::max}, {81, 81, WarnLevel::none},
      {80, 90, WarnLevel::mid},          {75.1, 76, WarnLevel::mid}, {10, 10, WarnLevel::max},
      {std::nullopt, 10, WarnLevel::none}, {10, std::nullopt, WarnLevel::none},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(comWarnLevel({cases[i].from, cases[i].to}), cases[i].want);
  }
}

TEST(WarningLevelsTable, Altitude) {
  struct Case {
    bool armed;
    Alt alt;
    WarnLevel want;
  };
  // Limits are inclusive: 10.0 m is max and 30.0 m is still mid. Armed without a height above
  // ground, as with the ellipsoid source or an empty value, is max even at 500 m, because the real
  // clearance is unknown. Disarmed gives none in both rows, whatever the height.
  const std::vector<Case> cases = {
      {true, {10.0, AltSource::rangefinder}, WarnLevel::max},
      {true, {10.1, AltSource::rangefinder}, WarnLevel::mid},
      {true, {30.0, AltSource::rangefinder}, WarnLevel::mid},
      {true, {30.1, AltSource::rangefinder}, WarnLevel::none},
      {true, {30.1, AltSource::terrainProvider}, WarnLevel::none},
      {true, {12.0, AltSource::terrainProvider}, WarnLevel::mid},
      {true, {500.0, AltSource::ell}, WarnLevel::max},
      {true, {std::nullopt, AltSource::none}, WarnLevel::max},
      {true, {std::nullopt, AltSource::terrainProvider}, WarnLevel::max},
      {false, {1.0, AltSource::rangefinder}, WarnLevel::none},
      {false, {std::nullopt, AltSource::none}, WarnLevel::none},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(altWarnLevel(cases[i].armed, cases[i].alt), cases[i].want);
  }
}

VehicleDevicesStatus devices(uint8_t jetson, uint8_t services, uint8_t devicesOnline) {
  VehicleDevicesStatus d;
  d.jetson = jetson;
  d.services_online = services;
  d.devices_online = devicesOnline;
  return d;
}

TEST(WarningLevelsTable, DevicesSensorsAndCalibration) {
  struct DevCase {
    VehicleDevicesStatus d;
    bool armed;
    WarnLevel want;
  };
  // A jetson value of 0 counts only while armed. A missing service or device counts even when
  // disarmed: 254 has bit 0 clear and 127 has bit 7 clear, and one clear bit is enough for max.
  const std::vector<DevCase> devCases = {
      {devices(0, 255, 255), false, WarnLevel::none}, {devices(0, 255, 255), true, WarnLevel::max},
      {devices(1, 255, 255), true, WarnLevel::none},  {devices(1, 254, 255), false, WarnLevel::max},
      {devices(1, 255, 127), false, WarnLevel::max},
  };
  for (size_t i = 0; i < devCases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(devicesWarnLevel(&devCases[i].d, devCases[i].armed), devCases[i].want);
  }
  EXPECT_EQ(devicesWarnLevel(nullptr, true), WarnLevel::none);

  VehicleDevicesStatus warn = devices(1, 255, 255);
  EXPECT_EQ(sensorsWarnLevel(&warn), WarnLevel::none);
  // The topmost bit alone must count, so the mask has to be tested as a whole for being nonzero.
  warn.sensors_warning = 1u << 31;
  EXPECT_EQ(sensorsWarnLevel(&warn), WarnLevel::max);
  EXPECT_EQ(sensorsWarnLevel(nullptr), WarnLevel::none);

  VehicleDevicesDescription description;
  description.sensors.resize(3);
  // A sensor's position in the list is its bit number: the second sensor, index 1, is the only one
  // that needs calibration, so only 0b010 answers for it.
  description.sensors[1].needs_calibration = 1;
  VehicleDevicesStatus d = devices(1, 255, 255);
  EXPECT_EQ(calibrationWarnLevel(&d, &description), WarnLevel::max);  // bit 1 clear
  d.sensors_calibrated = 0b010;
  EXPECT_EQ(calibrationWarnLevel(&d, &description), WarnLevel::none);
  d.sensors_calibrated = 0b101;  // other sensors calibrated, not the one that needs it
  EXPECT_EQ(calibrationWarnLevel(&d, &description), WarnLevel::max);
  // Both the status and the description are needed to judge; with either one missing there is no
  // level.
  EXPECT_EQ(calibrationWarnLevel(&d, nullptr), WarnLevel::none);
  EXPECT_EQ(calibrationWarnLevel(nullptr, &description), WarnLevel::none);
  // Sensors past position 31 have no calibration bit and are not judged.
  VehicleDevicesDescription many;
  // Position 35 must be skipped before any shift: shifting a 32-bit value by 35 is undefined, and
  // where the count wraps it would read bit 3, clear here, and give max.
  many.sensors.resize(40);
  many.sensors[35].needs_calibration = 1;
  VehicleDevicesStatus none = devices(1, 255, 255);
  EXPECT_EQ(calibrationWarnLevel(&none, &many), WarnLevel::none);
}

TEST(WarningLevelsTable, GpsAndManual) {
  struct GpsCase {
    uint8_t fix;
    WarnLevel want;
  };
  // The values on each side of the limit: 2 is still max, 3 is the first with no level.
  for (GpsCase c : {GpsCase{0, WarnLevel::max}, GpsCase{2, WarnLevel::max}, GpsCase{3, WarnLevel::none},
                    GpsCase{6, WarnLevel::none}, GpsCase{9, WarnLevel::none}}) {
    VehicleStatus s = status();
    s.gnss_fix = GnssSolutionType(c.fix);
    // Cast to int because a uint8_t would be printed as a character.
    EXPECT_EQ(gpsWarnLevel(&s), c.want) << int(c.fix);
  }
  EXPECT_EQ(gpsWarnLevel(nullptr), WarnLevel::none);

  struct ManCase {
    uint8_t mode;
    bool armed;
    WarnLevel want;
  };
  // The result depends on both mode and arming: modes 1, 2, 3 and 8 are low while armed, mode 0 is
  // low while disarmed, and mode 11 gives none either way.
  const std::vector<ManCase> cases = {
      {10, true, WarnLevel::none}, {1, true, WarnLevel::low},  {2, true, WarnLevel::low},
      {3, true, WarnLevel::low},   {8, true, WarnLevel::low},  {7, true, WarnLevel::none},
      {0, false, WarnLevel::low},  {11, false, WarnLevel::none}, {11, true, WarnLevel::none},
  };
  for (const ManCase& c : cases) {
    VehicleStatus s = status();
    s.current_mode = c.mode;
    EXPECT_EQ(manualWarnLevel(&s, c.armed), c.want) << int(c.mode) << " armed " << c.armed;
  }
  EXPECT_EQ(manualWarnLevel(nullptr, true), WarnLevel::none);
}

TEST(WarningLevelsTable, NothingKnownGivesNoLevels) {
  WarningInputs in;
  EXPECT_EQ(computeWarningLevels(in), WarningLevels{});
  // Equal values must have equal hashes, or hashed containers would not find them. The reverse is
  // not required, so unequal levels are compared only with the operator.
  EXPECT_EQ(std::hash<WarningLevels>()(WarningLevels{}), std::hash<WarningLevels>()(WarningLevels{}));
  WarningLevels a, b;
  b.man = WarnLevel::low;
  EXPECT_NE(a, b);
}

// ---- pilot notifications ----

TEST(PilotNotifications, OrderTextsAndLevels) {
  VehicleStatus s = status();
  // Obstacle range and geofence are separate fields with their own ids and texts; stop gives the
  // error form at max, warning the other form at mid.
  s.obstacle_status_range = ObstacleStatusEnum::stop;
  // The list order is part of the contract, since entries are checked by index: offline first,
  // then geofence, obstacle and auto landing.
  auto list = buildPilotNotifications(false, &s);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (PilotNotification{"drone_offline", "Drone is offline \u2014 no data received",
                                        PilotNotificationLevel::max}));
  EXPECT_EQ(list[1], (PilotNotification{"obstacle_error", "Obstacle is too close", PilotNotificationLevel::max}));

  // Starts from a clean status so that the obstacle set above does not add a second entry.
  s = status();
  s.autoland_delay = 7;
  list = buildPilotNotifications(true, &s);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (PilotNotification{"autoland_delay", "Auto landing in 7 s", PilotNotificationLevel::max}));

  // Zero still gives the auto-landing entry, but the text drops the seconds.
  s.autoland_delay = 0;
  s.obstacle_status_geofence = ObstacleStatusEnum::warning;
  s.obstacle_status_range = ObstacleStatusEnum::warning;
  // An unknown online flag gives no offline entry; only a definite false does.
  list = buildPilotNotifications(std::nullopt, &s);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (PilotNotification{"geofence_warning", "Geofence is close", PilotNotificationLevel::mid}));
  EXPECT_EQ(list[1], (PilotNotification{"obstacle_warning", "Obstacle is too close", PilotNotificationLevel::mid}));
  EXPECT_EQ(list[2], (PilotNotification{"autoland_delay", "Auto landing", PilotNotificationLevel::max}));

  s = status();
  s.obstacle_status_geofence = ObstacleStatusEnum::stop;
  list = buildPilotNotifications(true, &s);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (PilotNotification{"geofence_error", "Geofence is too close", PilotNotificationLevel::max}));

  // No value yet, no status: nothing; a safe status with no countdown: nothing.
  EXPECT_TRUE(buildPilotNotifications(std::nullopt, nullptr).empty());
  VehicleStatus safe = status();
  EXPECT_TRUE(buildPilotNotifications(true, &safe).empty());
  // Being offline is reported without any status message, since the flag is judged apart from it.
  EXPECT_EQ(buildPilotNotifications(false, nullptr).size(), 1u);
}

TEST(Colours, LevelsAndText) {
  EXPECT_EQ(warnLevelColor(WarnLevel::max), 0xFFE85353u);
  EXPECT_EQ(warnLevelColor(WarnLevel::mid), 0xFFFF9F57u);
  EXPECT_EQ(warnLevelColor(WarnLevel::low), 0xFFE1DA3Du);
  EXPECT_EQ(warnLevelColor(WarnLevel::none), 0xFF656565u);
  // Notifications of mid level use the same colour as mid warnings, so the two displays agree.
  EXPECT_EQ(pilotNotificationColor(PilotNotificationLevel::mid), 0xFFFF9F57u);
  // The text keeps all eight digits in upper case, including the leading FF.
  EXPECT_EQ(colorText(0xFFE85353), "#FFE85353");
}

}  // namespace
