// The holders with their inputs fed by hand, on a fake clock.
#include <gtest/gtest.h>

#include <vector>

#include "testkit/src/fake_clock.h"
#include "kelvane/app/aircraft_state/telemetry_quality.h"
#include "kelvane/app/aircraft_state/vehicle_state_providers.h"

namespace {

using namespace std::chrono_literals;

// Records every value a holder publishes.
template <typename T>
struct Recorder {
  // Holds only what is published after construction: the value the holder already had when the
  // recorder was attached is not in the list.
  std::vector<T> values;
  Subscription subscription;
  explicit Recorder(Holder<T>& holder) {
    // The callback keeps this, so a Recorder must stay where it was built; a copy or a move would
    // leave the callback filling the old object.
    subscription = holder.listen([this](const T&, const T& next) { values.push_back(next); });
  }
};

// An aircraft at 51.5, 0.01 degrees with its home at 51.4, 0.02, an ellipsoid altitude of 150 m
// and no rangefinder height. The tests below rely on these numbers.
VehiclePosition position() {
  VehiclePosition p;
  p.lat = 515000000;
  p.lon = 100000;
  p.home_lla.lat = 514000000;
  p.home_lla.lon = 200000;
  p.alt_el = 150000;
  p.alt_gnd = kUnavailable;
  return p;
}

// The arguments are running totals, not amounts per interval: the quality figure comes from the
// difference between two successive samples.
PeerStats peer(int64_t received, int64_t lost, int64_t duplicate = 0) {
  PeerStats s;
  s.dataReceived = received;
  s.dataLost = lost;
  s.dataDuplicate = duplicate;
  return s;
}

TelemetryStats telemetry(uint16_t received, uint16_t lost, uint16_t skipped = 0) {
  TelemetryStats t;
  t.packets_received = received;
  t.packets_lost = lost;
  t.packets_skipped = skipped;
  return t;
}

TEST(TelemetryQualityHolder, EachSourceFillsItsOwnFigureOverTheLastInterval) {
  StreamHolder<PeerStats> peers;
  StreamHolder<TelemetryStats> telemetries;
  TelemetryQualityProvider quality(peers, telemetries);
  EXPECT_EQ(quality.value(), TelemetryQualityStats{});

  peers.addData(peer(100, 0));
  EXPECT_FALSE(quality.value().fromDroneQuality);  // one sample is no interval
  // Since the first sample 50 more packets arrived and 50 more were lost, so 50 of 100 got
  // through: 50 %.
  peers.addData(peer(150, 50));
  EXPECT_EQ(quality.value().fromDroneQuality, 50.0);
  EXPECT_FALSE(quality.value().toDroneQuality);  // no telemetry statistics: stays none

  // Four packets: the figure stays, but the sample still replaces the previous one, so
  // the next interval is 154 -> 204, not 150 -> 204.
  peers.addData(peer(154, 50));
  EXPECT_EQ(quality.value().fromDroneQuality, 50.0);
  peers.addData(peer(204, 50));
  EXPECT_EQ(quality.value().fromDroneQuality, 100.0);

  // A restart (loading) is not a sample.
  peers.restart();
  // 10 received after 204 is a counter running backwards. The expected figure is 0, neither none
  // nor the earlier 100.
  peers.addData(peer(10, 0));  // counters of a new aircraft: reset
  EXPECT_EQ(quality.value().fromDroneQuality, 0.0);

  telemetries.addData(telemetry(100, 2));
  // 50 more received and the lost count still at 2, so nothing was lost in this interval: 100 %.
  // The other direction keeps its 0, as the two sources do not touch each other's figure.
  telemetries.addData(telemetry(150, 2));
  EXPECT_EQ(quality.value().toDroneQuality, 100.0);
  EXPECT_EQ(quality.value().fromDroneQuality, 0.0);
}

TEST(DroneOnline, OneTrueWhileFedThenOneFalseTwoToThreeSecondsAfterTheLast) {
  FakeClock clock;
  StreamHolder<VehiclePosition> positions;
  DroneOnlineProvider online(positions, clock);
  Recorder<AsyncValue<bool>> seen(online);

  clock.advance(Millis(5000));
  EXPECT_FALSE(online.known());  // nothing before the first position, however long
  EXPECT_EQ(clock.pendingTimers(), 0u) << "the check wakes a station that has seen no aircraft";

  // Three seconds of positions at 100 ms spacing, longer than the offline delay, so the provider
  // must keep extending its deadline to stay online throughout.
  for (int i = 0; i < 30; ++i) {
    positions.addData(position());
    clock.advance(100ms);
  }
  // Thirty positions but one published true: staying online is not a change.
  ASSERT_EQ(seen.values.size(), 1u);
  EXPECT_TRUE(*seen.values[0].value());
  // The loop advances the clock after feeding, so the last position lies 100 ms before now.
  const TimePoint last = clock.now() - Micros(100ms);

  std::optional<TimePoint> wentOffline;
  auto sub = online.listen([&](const AsyncValue<bool>&, const AsyncValue<bool>& next) {
    if (!*next.value()) wentOffline = clock.now();
  });
  clock.advance(Millis(5000));
  ASSERT_TRUE(wentOffline);
  // The offline moment is a range and not an exact time: anything from 2 s to 3 s after the last
  // position is accepted.
  EXPECT_GE(*wentOffline - last, Micros(2s));
  EXPECT_LE(*wentOffline - last, Micros(3s));
  ASSERT_EQ(seen.values.size(), 2u);
  EXPECT_FALSE(online.online());
  EXPECT_EQ(clock.pendingTimers(), 0u) << "the check goes on once the aircraft is offline";

  // A restarting holder (loading with the old value) is no sign of life.
  positions.restart();
  clock.advance(Millis(2000));
  EXPECT_EQ(seen.values.size(), 2u);

  // Two positions in a row bring the aircraft back with a single new value, the third in the list
  // after true and false.
  positions.addData(position());
  positions.addData(position());
  ASSERT_EQ(seen.values.size(), 3u);
  EXPECT_TRUE(online.online());

  // Disposed while online, when the 5 s that follow would otherwise be long enough to publish an
  // offline value.
  online.dispose();
  clock.advance(Millis(5000));
  EXPECT_EQ(seen.values.size(), 3u);  // no emission after disposal
}

TEST(VehicleFlags, LoadingStatusMeansDisarmedOnGround) {
  StreamHolder<VehicleStatus> status;
  BoolSelection armed(status, &armedFromStatus);
  BoolSelection onGround(status, &onGroundFromStatus);
  EXPECT_FALSE(armed.value());
  EXPECT_TRUE(onGround.value());

  VehicleStatus s;
  // Bit 0 is armed and bit 1 is on ground, so 0b01 sets the first and clears the second.
  s.flags = VehicleStatusFlags(0b01);  // armed, airborne
  status.addData(s);
  EXPECT_TRUE(armed.value());
  EXPECT_FALSE(onGround.value());

  status.restart();  // aircraft changing: the old status is not trusted
  EXPECT_FALSE(armed.value());
  EXPECT_TRUE(onGround.value());
}

TEST(HomePoint, OnlyWhileArmedAndBothCoordinatesKnown) {
  ValueHolder<bool> armed(false);
  StreamHolder<VehiclePosition> positions;
  VehiclePositionDataProvider data(positions);
  HomePointProvider home(armed, data);
  Recorder<std::optional<GeoPoint>> seen(home);

  positions.addData(position());
  // The position already carries a home point, but without arming it stays hidden; arming alone
  // then reveals it, with no new position needed.
  EXPECT_FALSE(home.hasHome());
  armed.set(true);
  ASSERT_TRUE(home.hasHome());
  EXPECT_DOUBLE_EQ(home.latDeg(), 51.4);
  EXPECT_DOUBLE_EQ(home.lonDeg(), 0.02);

  // Other fields changing do not notify.
  VehiclePosition moved = position();
  // Moves the aircraft by 0.0001 degrees and leaves the home fields alone, so the count stays at
  // the one value published on arming.
  moved.lat += 1000;
  positions.addData(moved);
  EXPECT_EQ(seen.values.size(), 1u);

  VehiclePosition noHome = position();
  // Only the longitude is missing; the latitude is still valid, yet half a pair must not count as
  // a home point.
  noHome.home_lla.lon = kUnavailable;
  positions.addData(noHome);
  EXPECT_FALSE(home.hasHome());
  positions.addData(position());
  EXPECT_TRUE(home.hasHome());
  armed.set(false);
  EXPECT_FALSE(home.hasHome());
  // The four values are home on arming, none for the missing longitude, home again, and none on
  // disarming.
  EXPECT_EQ(seen.values.size(), 4u);
}

TEST(VehiclePositionData, KeepsThePreviousMessageWhileTheSourceRestarts) {
  StreamHolder<VehiclePosition> positions;
  VehiclePositionDataProvider data(positions);
  Recorder<std::optional<VehiclePositionData>> seen(data);
  EXPECT_FALSE(data.hasData());
  positions.addData(position());
  positions.addData(position());
  EXPECT_EQ(seen.values.size(), 2u);  // a value per message, equal or not
  positions.restart();
  // A restart leaves the last message readable, so the converted position survives it, unlike the
  // armed flag taken from a restarting status.
  ASSERT_TRUE(data.hasData());
  EXPECT_EQ(data.value()->latDeg, 51.5);
  EXPECT_FALSE(data.value()->altGndM);
}

TEST(FlightElapsed, TicksWhileArmedWithAStartAndClearsAtOnceOnDisarm) {
  FakeClock clock;
  ValueHolder<bool> armed(false);
  StreamHolder<std::optional<TimePoint>> startedAt;
  ActiveFlightElapsedProvider elapsed(armed, startedAt, clock);
  Recorder<AsyncValue<std::optional<Micros>>> seen(elapsed);

  EXPECT_FALSE(elapsed.elapsedMs());
  // A start 10 s in the past shows that the elapsed time counts from the flight's start and not
  // from the moment of arming.
  startedAt.addData(clock.now() - Micros(10s));
  EXPECT_FALSE(elapsed.elapsedMs());  // not armed
  armed.set(true);
  EXPECT_EQ(elapsed.elapsedMs(), 10000);
  clock.advance(2500ms);
  EXPECT_EQ(elapsed.elapsedMs(), 12000);  // ticks at 1 s and 2 s after the restart

  // The same start republished does not restart the ticking.
  const size_t before = seen.values.size();
  startedAt.addData(*startedAt.value().value());
  EXPECT_EQ(seen.values.size(), before);
  // Completes the third second since arming. Had the republished start restarted the timer, the
  // next tick would be another 500 ms away and the figure still 12000.
  clock.advance(500ms);
  EXPECT_EQ(elapsed.elapsedMs(), 13000);

  armed.set(false);
  EXPECT_FALSE(elapsed.elapsedMs());
  const size_t afterDisarm = seen.values.size();
  clock.advance(Millis(5000));
  EXPECT_EQ(seen.values.size(), afterDisarm);  // no timer while disarmed

  armed.set(true);
  // Still armed, so it is the missing start alone that clears the figure here.
  startedAt.addData(std::nullopt);  // flight ended
  EXPECT_FALSE(elapsed.elapsedMs());
}

TEST(TerrainAndAltitude, FollowThePositionAndTheTerrainCache) {
  StreamHolder<VehiclePosition> positions;
  VehiclePositionDataProvider data(positions);
  std::optional<double> terrainAt;
  std::vector<std::pair<double, double>> asked;
  // The lookup captures terrainAt by reference, so changing that variable later plays the part of
  // an elevation arriving in the cache.
  TerrainElevationAtDroneProvider terrain(data, [&](double lat, double lon) {
    asked.emplace_back(lat, lon);
    return terrainAt;
  });
  AltitudeCorrection correction;
  VehicleAltProvider alt(data, terrain, correction);
  EXPECT_EQ(alt.value(), (Alt{std::nullopt, AltSource::none}));
  EXPECT_TRUE(asked.empty());  // no position: the cache is not asked

  positions.addData(position());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_DOUBLE_EQ(asked[0].first, 51.5);
  // No terrain elevation and no rangefinder: the plain ellipsoid altitude, 150000 mm, is shown as
  // 150 m.
  EXPECT_EQ(alt.value(), (Alt{150.0, AltSource::ell}));

  // Set before the next position is fed, because it is the position change that makes the provider
  // ask the lookup again.
  terrainAt = 100.0;
  VehiclePosition withGround = position();
  withGround.alt_gnd = 3000;
  positions.addData(withGround);
  EXPECT_EQ(alt.value(), (Alt{3.0, AltSource::rangefinder}));
  // 150 m ellipsoid altitude - 100 m terrain - 3 m rangefinder height = 47 m.
  EXPECT_NEAR(correction.value(), 47.0, 1e-9);

  positions.addData(position());  // rangefinder gone: above the corrected terrain
  EXPECT_EQ(alt.value().source, AltSource::terrainProvider);
  ASSERT_TRUE(alt.value().value);
  // 150 - (100 + 47) = 3, so the height does not jump when the source changes from the rangefinder
  // to the terrain.
  EXPECT_NEAR(*alt.value().value, 3.0, 1e-9);
}

TEST(WarningLevelsHolder, NotifiesOnlyWhenALevelChanges) {
  StreamHolder<VehicleStatus> status;
  // Neither this holder nor the description is ever given a value, so the levels must also work
  // out with both absent.
  StreamHolder<VehicleDevicesStatus> devicesStatus;
  ValueHolder<AsyncValue<VehicleDevicesDescription>> description;
  ValueHolder<Alt> alt(Alt{});
  ValueHolder<TelemetryQualityStats> quality(TelemetryQualityStats{});
  BoolSelection armed(status, &armedFromStatus);
  WarningLevelsProvider warnings(status, devicesStatus, description, alt, quality, armed);
  Recorder<WarningLevels> seen(warnings);
  EXPECT_EQ(warnings.value(), WarningLevels{});

  VehicleStatus s;
  s.bat_level = 40;
  s.gnss_fix = GnssSolutionType::rtk_fix;
  s.current_mode = 11;
  status.addData(s);
  // The same status twice yields one notification, as the second set of levels equals the first.
  status.addData(s);
  ASSERT_EQ(seen.values.size(), 1u);
  EXPECT_EQ(warnings.value().bat, WarnLevel::mid);

  s.flags = VehicleStatusFlags(1);  // armed, no altitude: ALT max
  status.addData(s);
  EXPECT_EQ(warnings.value().alt, WarnLevel::max);
  alt.set(Alt{40.0, AltSource::rangefinder});
  EXPECT_EQ(warnings.value().alt, WarnLevel::none);

  // The aircraft going away: the stale status counts as none.
  status.restart();
  // The restart also turns the armed flag false, so the altitude level has no armed aircraft to
  // judge either.
  EXPECT_EQ(warnings.value(), WarningLevels{});
}

TEST(PilotNotificationsHolder, NewListAtEveryStatusAndOnlineChange) {
  StreamHolder<bool> online;
  StreamHolder<VehicleStatus> status;
  PilotNotificationsProvider notifications(online, status);
  Recorder<std::vector<PilotNotification>> seen(notifications);

  VehicleStatus s;
  s.autoland_delay = 255;
  s.obstacle_status_range = ObstacleStatusEnum::stop;
  status.addData(s);
  status.addData(s);
  EXPECT_EQ(seen.values.size(), 2u);  // lists are not compared
  online.addData(false);
  // One notice comes from the offline flag and one from the status; the restart below removes the
  // second.
  ASSERT_EQ(notifications.value().size(), 2u);
  EXPECT_EQ(notifications.value()[0].id, "drone_offline");

  EXPECT_EQ(notifications.value()[0].text, "Drone is offline \u2014 no data received");

  status.restart();  // stale status: only the offline notice
  EXPECT_EQ(notifications.value().size(), 1u);
}

}  // namespace
