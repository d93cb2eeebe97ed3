// The whole set of aircraft holders over real drone controllers whose sockets are
// scripted (no network), following the active aircraft as the service manager publishes
// it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kelvane/app/aircraft_state/aircraft_state.h"
#include "kelvane/flight/flight_controller.h"
#include "testkit/drone/drone_link_harness.h"

namespace aircraft_state_test {
namespace {

using namespace drone_test;

// The flights table: one open flight, number 7, started at a known time.
class OneFlight : public FlightRecords {
 public:
  // Filled in by Aircraft's constructor from the fake clock, because the elapsed-time checks
  // compare exact milliseconds.
  QDateTime startedAt;

  // Creates nothing: the empty optional means that a test gets its flight only from the id the
  // aircraft reports, looked up through getFlightById.
  Task<Result<std::optional<Flight>>> createFlight(NodeAddress, std::set<qint64>, std::optional<double>) override {
    co_return std::optional<Flight>();
  }
  Task<Status> markFlightFinished(FlightId) override { co_return Status{}; }
  Task<Status> markActiveFlightsFinished(NodeAddress) override { co_return Status{}; }
  Task<Result<std::optional<Flight>>> getFlightById(FlightId id) override {
    // An unknown id is a successful lookup that found no flight, not a failed one.
    if (id.value != 7) co_return std::optional<Flight>();
    Flight f;
    f.id = id;
    f.startedAt = startedAt;
    co_return std::optional<Flight>(f);
  }
};

// One aircraft: a scripted link and the manager over it (destroyed before the link).
struct Aircraft {
  // Members are destroyed in reverse order, so the link, declared first, outlives the manager
  // whose controller works over it.
  DroneLinkHarness link;
  std::shared_ptr<OneFlight> flights = std::make_shared<OneFlight>();
  DroneManagerPtr manager;

  Aircraft() {
    // One minute before the fake clock's present, so a flight seen at once has run for exactly
    // 60000 ms.
    flights->startedAt = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<Millis>(link.clock.now().time_since_epoch()).count() - 60000);
    // Built in its own statement before link.controller is moved away. Within one call the order
    // of argument evaluation is not fixed, so the dereference could come after the move.
    auto flightController = std::make_unique<FlightController>(*link.controller, flights);
    manager = std::make_shared<DroneManager>(RegisteredDrone{QString(), kAircraft, QDateTime::currentDateTime()},
                                             std::move(link.controller), std::move(flightController));
  }
  // Gives up only this object's share of the manager. A test that still has it in the active
  // notifier keeps it alive past this point, so the notifier must be cleared first.
  ~Aircraft() { manager.reset(); }

  // Sends and pumps in one step: the message has reached the holders when this returns, so tests
  // can check values on the next line without advancing the clock.
  template <typename T>
  void send(const T& message) {
    link.sendFromAircraft(message);
    link.pump();
  }
};

VehicleStatus statusMessage(uint8_t batLevel, bool armed = false, int32_t flightId = 0) {
  VehicleStatus s;
  s.bat_level = batLevel;
  // Exactly one of the two low bits is set: 0b01 reads back as armed and off the ground, 0b10 as
  // not armed.
  s.flags = VehicleStatusFlags(armed ? 0b01 : 0b10);
  s.flight_id = flightId;
  s.gnss_fix = GnssSolutionType::rtk_fix;
  s.current_mode = 11;
  s.autoland_delay = 255;
  return s;
}

// Coordinates are in units of 1e-7 degree and altitudes in millimetres: 515000000 is 51.5 degrees,
// 120000 is 120 m. The default argument leaves the height above ground unavailable, as without a
// rangefinder reading.
VehiclePosition position(int32_t altGndMm = kUnavailable) {
  VehiclePosition p;
  p.lat = 515000000;
  p.lon = 100000;
  p.alt_el = 120000;
  p.alt_gnd = altGndMm;
  p.home_lla.lat = 514000000;
  p.home_lla.lon = 200000;
  return p;
}

class AircraftStateTest : public ::testing::Test {
 protected:
  // Declared before the clock reference, which is bound to this aircraft's link. A second aircraft
  // made inside a test has a clock of its own, which advancing this one does not move.
  Aircraft first;
  FakeClock& clock = first.link.clock;
  ValueNotifier<DroneManagerPtr> active;
  DevicesDescriptionNotifier description;
  std::vector<VideoStreamStats> videoStats;
  // Counts calls of the sampling callback, which shows whether the gate is being polled even when
  // the returned figures do not change.
  int videoStatsReads = 0;
  std::unique_ptr<AircraftState> state;

  void SetUp() override {
    AircraftStateInputs inputs;
    // The inputs point at fixture members and the callback captures the fixture, so the state must
    // not outlive either.
    inputs.activeDroneManager = &active;
    inputs.devicesDescription = &description;
    inputs.videoStreamsStats = [this] {
      ++videoStatsReads;
      return videoStats;
    };
    // The same 100 m everywhere, whatever the position, so altitude results depend only on the
    // message sent.
    inputs.cachedTerrainElevation = [](double, double) { return std::optional<double>(100.0); };
    state = std::make_unique<AircraftState>(std::move(inputs), clock);
  }
  void TearDown() override {
    // The state goes first, while the notifiers it listens to still exist. Clearing the notifier
    // then drops its share of the manager before the aircraft and its link are destroyed.
    state.reset();
    active.set(nullptr);
  }
};

TEST_F(AircraftStateTest, WithoutAnAircraftNothingArrivesAndNothingFails) {
  // These reads create the holders before anything is sent, so the checks below cover holders that
  // were present and listening, not ones made afterwards.
  auto& status = state->vehicleStatusProvider();
  auto& online = state->droneOnlineProvider();
  auto& peers = state->peerStatsProvider();
  state->warningLevelsProvider();
  state->pilotNotificationsProvider();
  state->activeFlightElapsedProvider();
  first.send(statusMessage(10));  // an aircraft that is not active is not heard
  clock.advance(Millis(10000));
  EXPECT_TRUE(status.value().isLoading());
  EXPECT_FALSE(status.value().hasValue());
  EXPECT_FALSE(online.known());
  EXPECT_FALSE(peers.value().hasValue());
  EXPECT_TRUE(state->vehicleDevicesDescriptionProvider().value().isLoading());
  EXPECT_FALSE(state->totalStatusTextProvider().available());
  EXPECT_FALSE(state->activeFlightProvider().active());
  // With no aircraft the start time is data holding an empty optional: "no flight" is a known
  // answer here, unlike the status above, which is still loading.
  EXPECT_TRUE(state->activeFlightStartedAtProvider().value().isData());
  EXPECT_EQ(*state->activeFlightStartedAtProvider().value().value(), std::nullopt);
  EXPECT_FALSE(state->activeFlightElapsedProvider().elapsedMs());
  EXPECT_FALSE(state->vehicleArmedStatusProvider().value());
  // Without a status the defaults are the resting ones: not armed, and on the ground.
  EXPECT_TRUE(state->vehicleOnGroundStatusProvider().value());
  EXPECT_FALSE(state->homePointProvider().hasHome());
  EXPECT_EQ(state->warningLevelsProvider().value(), WarningLevels{});
  EXPECT_TRUE(state->pilotNotificationsProvider().value().empty());
  EXPECT_FALSE(state->activeDroneManagerProvider().active());
}

TEST_F(AircraftStateTest, TelemetryOfTheActiveAircraftReachesTheDerivedValues) {
  // Holders are made on first read and see what arrives from then on.
  state->warningLevelsProvider();
  state->homePointProvider();
  state->droneOnlineProvider();
  active.set(first.manager);
  EXPECT_TRUE(state->activeDroneManagerProvider().active());
  first.send(statusMessage(40, true));
  first.send(position(2500));

  ASSERT_TRUE(state->vehicleStatusProvider().value().isData());
  EXPECT_EQ(state->vehicleStatusProvider().value().value()->bat_level, 40);
  EXPECT_TRUE(state->vehicleArmedStatusProvider().value());
  EXPECT_FALSE(state->vehicleOnGroundStatusProvider().value());
  EXPECT_TRUE(state->droneOnlineProvider().online());
  // 40 percent lies in the 26 to 50 band, which gives mid.
  EXPECT_EQ(state->warningLevelsProvider().value().bat, WarnLevel::mid);
  EXPECT_EQ(state->warningLevelsProvider().value().alt, WarnLevel::max);  // 2.5 m above ground
  // The rangefinder's 2500 mm wins over the terrain estimate, which would be 120 - 100 = 20 m.
  EXPECT_EQ(state->vehicleAltProvider().value(), (Alt{2.5, AltSource::rangefinder}));
  EXPECT_EQ(state->terrainElevationAtDroneProvider().value(), 100.0);
  ASSERT_TRUE(state->homePointProvider().hasHome());
  EXPECT_DOUBLE_EQ(state->homePointProvider().latDeg(), 51.4);

  // Unpaired: nothing of the aircraft stays readable; every value is back to its form
  // without an aircraft, loading.
  active.set(nullptr);
  const auto& last = state->vehicleStatusProvider().value();
  EXPECT_TRUE(last.isLoading());
  EXPECT_FALSE(last.hasValue());
  EXPECT_FALSE(state->vehicleArmedStatusProvider().value());
  EXPECT_TRUE(state->vehicleOnGroundStatusProvider().value());
  EXPECT_FALSE(state->homePointProvider().hasHome());
  EXPECT_EQ(state->warningLevelsProvider().value().bat, WarnLevel::none);
  EXPECT_FALSE(state->vehiclePositionDataProvider().hasData());
  EXPECT_FALSE(state->droneOnlineProvider().known());
  EXPECT_EQ(state->vehicleAltProvider().value().source, AltSource::none);
}

TEST_F(AircraftStateTest, OnlineFlagFollowsPositionsAndIsUnknownOnceTheAircraftGoes) {
  auto& online = state->droneOnlineProvider();
  active.set(first.manager);
  // The last position is 100 ms old when the loop ends, well inside the time-out, so the aircraft
  // still counts as online.
  for (int i = 0; i < 10; ++i) {
    first.send(position());
    clock.advance(Millis(100));
  }
  EXPECT_TRUE(online.online());
  // Silent past the time-out: offline, and the pilot is told.
  clock.advance(Millis(3000));
  // Offline is a known answer: known() stays true while online() turns false. Only losing the
  // aircraft itself makes the flag unknown.
  EXPECT_TRUE(online.known());
  EXPECT_FALSE(online.online());
  ASSERT_EQ(state->pilotNotificationsProvider().value().size(), 1u);
  EXPECT_EQ(state->pilotNotificationsProvider().value()[0].id, "drone_offline");
  // Gone: nothing is known of an aircraft, as before the first one; the next one starts
  // from there.
  active.set(nullptr);
  EXPECT_FALSE(online.known());
  EXPECT_TRUE(state->pilotNotificationsProvider().value().empty());
  clock.advance(Millis(3000));
  EXPECT_FALSE(online.known());
  active.set(first.manager);
  // Activating the same aircraft again does not bring back its old flag; the first new message
  // does.
  EXPECT_FALSE(online.known());
  first.send(position());
  EXPECT_TRUE(online.online());
}

TEST_F(AircraftStateTest, AnotherAircraftReplacesTheStreams) {
  auto& status = state->vehicleStatusProvider();
  active.set(first.manager);
  first.send(statusMessage(90, /*armed=*/true));

  // Another aircraft: nothing of the first one stays readable, not even marked as loading
  // (its battery is not the new aircraft's); loading until the new one's first message.
  Aircraft second;
  active.set(second.manager);
  EXPECT_TRUE(status.value().isLoading());
  EXPECT_FALSE(status.value().hasValue());
  EXPECT_FALSE(state->vehicleArmedStatusProvider().value());
  first.send(statusMessage(10));  // the old aircraft is no longer heard
  EXPECT_TRUE(status.value().isLoading());
  second.send(statusMessage(55));
  ASSERT_TRUE(status.value().isData());
  EXPECT_EQ(status.value().value()->bat_level, 55);
  // Releases the second manager while its link still exists: second is a local and is destroyed at
  // the end of this test, before TearDown runs.
  active.set(nullptr);
}

TEST_F(AircraftStateTest, EveryMessageHolderTakesItsOwnIdAndQualityFollowsTheAircraftCounters) {
  auto& telemetry = state->telemetryStatsProvider();
  auto& gimbal = state->gimbalCameraStatusStreamProvider();
  auto& devicesStatus = state->vehicleDevicesStatusProvider();
  auto& network = state->networkStatusProvider();
  auto& traffic = state->udpTrafficStatsProvider();
  auto& quality = state->telemetryQualityProvider();
  auto& warnings = state->warningLevelsProvider();
  // Two accessors, one holder: the addresses are equal, so a listener on either sees the same
  // events.
  EXPECT_EQ(&gimbal, &state->gimbalCameraStatusProvider());
  active.set(first.manager);

  GimbalCameraStatus g;
  g.zoom = 250;
  first.send(g);
  ASSERT_TRUE(gimbal.value().isData());
  EXPECT_EQ(gimbal.value().value()->zoom, 250);
  // The gimbal message must leave the other holders empty, which shows that messages are sorted by
  // their id.
  EXPECT_FALSE(telemetry.value().hasValue());
  EXPECT_FALSE(devicesStatus.value().hasValue());

  VehicleDevicesStatus d;
  d.jetson = 1;
  // 255 sets all eight bits, so no service or device is missing and the dev level stays none,
  // while the nonzero sensors_warning alone raises sen.
  d.services_online = 255;
  d.devices_online = 255;
  d.sensors_warning = 4;
  first.send(d);
  ASSERT_TRUE(devicesStatus.value().isData());
  EXPECT_EQ(warnings.value().sen, WarnLevel::max);
  EXPECT_EQ(warnings.value().dev, WarnLevel::none);

  NetworkStatus n;
  first.send(n);
  EXPECT_TRUE(network.value().isData());

  TelemetryStats t;
  t.packets_received = 100;
  // The first message only sets the baseline. The second adds 50 received and 50 lost, so the
  // figure is 100 * 50 / (50 + 50) = 50.
  first.send(t);
  t.packets_received = 150;
  t.packets_lost = 50;
  first.send(t);
  EXPECT_EQ(telemetry.value().value()->packets_received, 150);
  EXPECT_EQ(quality.value().toDroneQuality, 50.0);
  // The other direction is fed by the station's peer statistics, which are sampled by the clock,
  // and the clock has not moved yet.
  EXPECT_FALSE(quality.value().fromDroneQuality);
  EXPECT_EQ(warnings.value().com, WarnLevel::none);  // one figure is not enough to judge

  clock.advance(Millis(1000));
  first.link.pump();
  EXPECT_TRUE(traffic.value().isData());
  EXPECT_GT(traffic.value().value()->inboundTotalBytes, 0);
}

TEST_F(AircraftStateTest, PeerStatsSampledEverySecondFromTheFirstSecond) {
  active.set(first.manager);
  auto& peers = state->peerStatsProvider();
  int events = 0;
  auto sub = peers.listen([&](const AsyncValue<PeerStats>&, const AsyncValue<PeerStats>& next) {
    if (next.isData()) ++events;
  });
  // Brackets the period from both sides: nothing at 999 ms, the first sample at 1000 ms. The two
  // seconds added below bring the samples at 2000 and 3000 ms, three in all.
  clock.advance(Millis(999));
  EXPECT_EQ(events, 0);
  clock.advance(Millis(1));
  EXPECT_EQ(events, 1);
  first.send(statusMessage(80));
  clock.advance(Millis(2000));
  EXPECT_EQ(events, 3);
  EXPECT_GE(peers.value().value()->dataReceived, 1);
  // The first quality figure needs two samples of enough traffic: none here.
  EXPECT_FALSE(state->telemetryQualityProvider().value().toDroneQuality);
}

TEST_F(AircraftStateTest, ActiveFlightStartAndElapsedTimeFollowTheFlightController) {
  active.set(first.manager);
  auto& flight = state->activeFlightProvider();
  auto& elapsed = state->activeFlightElapsedProvider();
  EXPECT_FALSE(flight.active());

  first.send(statusMessage(80, true, 7));  // the aircraft reports flight 7 armed
  // The reported id 7 is looked up in OneFlight, and the lookup has finished by the time send
  // returns.
  ASSERT_TRUE(flight.active());
  EXPECT_EQ(flight.value()->id.value, 7);
  const auto* start = state->activeFlightStartedAtProvider().value().valueOrNull();
  // Two things can be absent: the pointer is null when the holder has no value, and the optional
  // is empty when there is no flight.
  ASSERT_TRUE(start && *start);
  EXPECT_EQ(elapsed.elapsedMs(), 60000);
  // Elapsed time moves with the fake clock, with no further message from the aircraft.
  clock.advance(Millis(1000));
  EXPECT_EQ(elapsed.elapsedMs(), 61000);

  first.send(statusMessage(80, false, 7));  // disarmed: cleared at once
  EXPECT_FALSE(elapsed.elapsedMs());

  active.set(nullptr);
  EXPECT_FALSE(flight.active());
  EXPECT_TRUE(state->activeFlightStartedAtProvider().value().isData());
  EXPECT_EQ(*state->activeFlightStartedAtProvider().value().value(), std::nullopt);
}

TEST_F(AircraftStateTest, DescriptionStatusTextAndVideoGate) {
  auto& descriptionHolder = state->vehicleDevicesDescriptionProvider();
  auto& text = state->totalStatusTextProvider();
  auto& video = state->videoGateStatsProvider();

  VehicleDevicesDescription d;
  d.sensors.resize(1);
  description.set(d);
  // The description is already set but is held back until there is an aircraft; activating one
  // then delivers it without a second set.
  EXPECT_TRUE(descriptionHolder.value().isLoading());  // no aircraft yet
  active.set(first.manager);
  ASSERT_TRUE(descriptionHolder.value().isData());
  EXPECT_EQ(descriptionHolder.value().value()->sensors.size(), 1u);

  EXPECT_TRUE(text.available());
  int notified = 0;
  auto sub = text.listen([&](const auto&, const auto&) { ++notified; });
  first.manager->droneController().totalStatusText().append("Preflight OK");
  ASSERT_TRUE(text.value().log);
  // The log adds the line break itself, and one append gives one notification.
  EXPECT_EQ(text.value().log->text(), "Preflight OK\n");
  EXPECT_EQ(text.value().appended, 1u);
  EXPECT_EQ(notified, 1);

  active.set(nullptr);
  EXPECT_TRUE(descriptionHolder.value().isLoading());
  EXPECT_FALSE(text.available());

  VideoStreamStats s;
  s.streamId = 3;
  videoStats = {s};
  int sampled = 0;
  auto watch = video.listen([&](const auto&, const auto&) { ++sampled; });
  // Listening does not sample at once: the first sample comes a full period of 500 ms later.
  clock.advance(Millis(499));
  EXPECT_FALSE(video.value().hasValue());
  clock.advance(Millis(1));
  ASSERT_TRUE(video.value().isData());
  EXPECT_EQ(*video.value().value(), videoStats);
}

// Nobody reading the video gate's figures (the panel's section closed): no sampling, no
// timer; the first listener starts it, the last one stops it, the last sample stays.
TEST_F(AircraftStateTest, TheVideoGateIsSampledOnlyWhileSomeoneListens) {
  const int& reads = videoStatsReads;
  auto& video = state->videoGateStatsProvider();
  clock.advance(Millis(5000));
  EXPECT_EQ(reads, 0);
  EXPECT_FALSE(video.value().hasValue());

  auto first = video.listen([](const auto&, const auto&) {});
  auto second = video.listen([](const auto&, const auto&) {});
  clock.advance(Millis(1000));
  // Both listeners share one timer: 1000 ms at 500 ms per sample is 2 reads, where a timer for
  // each listener would make 4.
  EXPECT_EQ(reads, 2);
  first.cancel();
  clock.advance(Millis(1000));
  EXPECT_EQ(reads, 4) << "one listener left";
  second.cancel();
  clock.advance(Millis(5000));
  EXPECT_EQ(reads, 4);
  EXPECT_TRUE(video.value().isData());

  auto again = video.listen([](const auto&, const auto&) {});
  // The restarted timer counts a whole period from the new listener, which gives exactly one more
  // read.
  clock.advance(Millis(500));
  EXPECT_EQ(reads, 5);
}

TEST_F(AircraftStateTest, DisposedStateRefusesReads) {
  state->warningLevelsProvider();
  state->dispose();
  // A second dispose must do nothing, as an owner may dispose explicitly and then destroy the
  // state, which TearDown does after this test.
  state->dispose();
  EXPECT_THROW(state->vehicleStatusProvider(), std::logic_error);
  active.set(first.manager);  // nothing left listening
}

TEST(AircraftStateInputsTest, BothNotifiersAreRequired) {
  // Uses no fixture, since SetUp there would build a valid state first; here the constructor
  // itself must throw.
  FakeClock clock;
  EXPECT_THROW(AircraftState(AircraftStateInputs{}, clock), std::logic_error);
}

}  // namespace
}  // namespace aircraft_state_test
