// GotoService against a scripted aircraft, the real terrain cache and the real target
// storage: the order of its requests, what it refuses before sending anything, what a
// failed step leaves behind, and how it follows the active aircraft.
#include "kelvane/goto_service/goto_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelvane/drone_controller/drone_controller.h"
#include "kelvane/goto_service/tests/goto_test_support.h"

namespace goto_service_test {
using namespace goto_test;

namespace {

const NodeAddress kNodeA(0x0A0000F2);
const NodeAddress kNodeB(0x0A0000F3);
// Near the go-to example; the path from kStart to kTarget is about 94 m.
const GotoLatLng kStart{47.397, 8.545};
const GotoLatLng kTarget{47.3977419, 8.5455938};

// An aircraft whose answers the test sets; every call is recorded in order.
class ScriptedAircraft : public GotoAircraft {
 public:
  explicit ScriptedAircraft(NodeAddress node) : node(node) {}

  NodeAddress nodeAddress() const override { return node; }
  // The call is recorded before any waiting, so a test can see "setMode 10" while the request is
  // still open. The completer is copied into the coroutine because the test may reset holdMode
  // before the wait ends. The result is read after the wait.
  Task<Status> setMode(ControlMode mode) override {
    calls.push_back("setMode " + std::to_string(int(mode)));
    if (holdMode) {
      auto held = *holdMode;
      auto wait = held.wait();
      (void)co_await wait;
    }
    co_return Status(modeResult);
  }
  // The bytes are kept even when the upload is set to fail. On success the answer is the
  // controller's own hash of the mission, so a test can check that the same value reaches
  // startMission.
  Task<Result<int64_t>> loadMission(Bytes mission) override {
    calls.push_back("loadMission");
    missions.push_back(mission);
    if (loadError) co_return ErrorPtr(loadError);
    co_return DroneController::fnv1a64(mission);
  }
  Task<Status> startMission(int64_t hash) override {
    calls.push_back("startMission");
    startedHashes.push_back(hash);
    co_return Status(startResult);
  }
  Task<Status> setCameraMode(CameraMode mode) override {
    calls.push_back("setCameraMode " + std::to_string(int(mode)));
    co_return Status(cameraResult);
  }
  Subscription listenVehicleStatus(std::function<void(const VehicleStatus&)> onStatus) override {
    return statuses.listen(std::move(onStatus));
  }

  // Sends a status that has only its mode set to whoever is listening at the moment; after the
  // service has moved to another aircraft, nobody is.
  void report(uint8_t mode) {
    VehicleStatus s;
    s.current_mode = mode;
    statuses.add(s);
  }

  NodeAddress node;
  std::vector<std::string> calls;
  std::vector<Bytes> missions;
  std::vector<int64_t> startedHashes;
  // Left at their defaults these mean success, and a null loadError does too, so an untouched
  // aircraft accepts all four steps.
  Status modeResult, startResult, cameraResult;
  ErrorPtr loadError;
  // While this holds a completer, setMode stays suspended until it completes, which keeps a
  // gotoPoint open at its first request. Empty means that setMode answers straight away.
  std::optional<Completer<Unit>> holdMode;
  BroadcastStream<VehicleStatus> statuses;
};

// The full sequence of a successful go-to; 10 is the go-to mode and 0 the automatic camera mode.
const std::vector<std::string> kAllSteps = {"setMode 10", "loadMission", "startMission", "setCameraMode 0"};

std::string userMessage(const ErrorPtr& e) {
  if (auto* u = dynamic_cast<const UserError*>(e.get())) return u->message();
  if (auto* i = dynamic_cast<const InternalError*>(e.get())) return i->message();
  return e ? e->format() : "<none>";
}

// The altitude field of the mission's last frame (the hover), in millimetres.
int32_t hoverAltitudeMm(const Bytes& mission) {
  // The hover is the last 32 bytes with or without a climb before it. Its altitude follows the 5
  // header bytes and two 4-byte coordinates, so it starts at byte 13 of a 32-byte mission and at
  // byte 40 of a 59-byte one.
  const size_t at = mission.size() - 32 + 5 + 8;
  // The bytes are widened to unsigned before shifting, since the top one may reach the sign bit;
  // the final cast brings negative altitudes back, such as -10000 for -10 m.
  return int32_t(uint32_t(mission[at]) | uint32_t(mission[at + 1]) << 8 | uint32_t(mission[at + 2]) << 16 |
                 uint32_t(mission[at + 3]) << 24);
}

class GotoServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok);
    // The service reads terrain from memory and loads none itself, so the tiles under the path
    // have to be there before a go-to. With ground at 480 m and the default gap of 20 m the floor
    // is 500 m, the altitude many tests expect.
    ASSERT_TRUE(world.loadTileAt(kStart.lat, kStart.lon, 480));
    ASSERT_TRUE(world.loadTileAt(kTarget.lat, kTarget.lon, 480));
  }
  GotoAircraftSource source() {
    return {&holder, [this] { return holder.value(); }};
  }
  // A service that already exists is destroyed only after the new one has been built, so the two
  // briefly follow the same holder.
  void makeService(FlightRules rules = FlightRules::defaults()) {
    service = std::make_unique<GotoService>(*world.terrain, *world.targets, source(), rules);
  }
  void activate(std::shared_ptr<ScriptedAircraft> a) { holder.set(std::move(a)); }
  // Waits for the whole go-to. One that never ends becomes an error with its own text, so the test
  // fails instead of hanging or reading an empty result.
  Status go(bool onGround, double altitude, GotoLatLng from = kStart, GotoLatLng to = kTarget) {
    auto r = await(service->gotoPoint(onGround, altitude, from.lat, from.lon, to.lat, to.lon));
    return r ? *r : Status(makeInternalError("gotoPoint did not finish"));
  }
  // Lets database answers and status deliveries run.
  void settle() {
    // The condition is never true, so this runs the event loop for the full 50 ms. It serves
    // checks that something does not happen, for which there is no event to wait on.
    spinUntil([] { return false; }, 50);
  }

  // Members are destroyed in reverse order, so the service goes before the holder and the world it
  // refers to. Keep it declared last.
  GotoWorld world;
  ValueNotifier<std::shared_ptr<GotoAircraft>> holder;
  std::shared_ptr<ScriptedAircraft> a = std::make_shared<ScriptedAircraft>(kNodeA);
  std::shared_ptr<ScriptedAircraft> b = std::make_shared<ScriptedAircraft>(kNodeB);
  std::unique_ptr<GotoService> service;
};

TEST_F(GotoServiceTest, FliesInOrderAndRemembersTheTarget) {
  activate(a);
  makeService();
  // The given 450 m lies below the 500 m floor, so 500 is what is flown and stored. In the air the
  // mission is the hover alone, 32 bytes.
  Status s = go(false, 450);
  ASSERT_TRUE(s.ok()) << s.error()->format();
  EXPECT_EQ(a->calls, kAllSteps);
  ASSERT_EQ(a->missions.size(), 1u);
  EXPECT_EQ(a->missions[0].size(), 32u);
  EXPECT_EQ(a->startedHashes, std::vector<int64_t>{DroneController::fnv1a64(a->missions[0])});
  const GotoTargetRecord expected{kNodeA, kTarget.lat, kTarget.lon, 500};
  EXPECT_EQ(service->gotoTarget().value(), expected);
  EXPECT_EQ(world.stored(kNodeA), expected);
  EXPECT_FALSE(service->isRunning());
}

struct AltitudeCase {
  const char* name;
  float startTile, endTile;  // heights of the two tiles the path crosses
  double gap;
  double given;
  double expected;
};

TEST_F(GotoServiceTest, AltitudeIsRaisedToTheHighestTerrainPlusTheGap) {
  // A path across the west edge of a tile column, so that its samples lie in two tiles.
  const TileCoordinates t = *tileXYZ(14, 46.5, 7.5);
  const double edge = tileColumnLongitude(t.x + 1);
  // At this latitude 0.0004 degrees is about 31 m, so the path is 61 m long and gets four samples,
  // two in each tile.
  const GotoLatLng from{46.5, edge - 0.0004}, to{46.5, edge + 0.0004};
  // The floor is the higher tile plus the gap, wherever on the path that tile lies: 480 + 75.5
  // gives 555.5. The last case fails if the highest terrain is searched starting from zero: the
  // higher of -30 and -40 plus 20 is -10, which still beats the given -100.
  const AltitudeCase cases[] = {
      {"below the floor", 480, 300, 20, 450, 500},
      {"above the floor", 480, 300, 20, 520, 520},
      {"highest tile last", 300, 480, 20, 450, 500},
      {"bigger gap", 300, 480, 75.5, 0, 555.5},
      {"below sea level", -30, -40, 20, -100, -10},
  };
  activate(a);
  for (const auto& c : cases) {
    // The service holds a reference to the terrain cache, so it has to go before the cache is
    // reset.
    service.reset();
    world.resetTerrain();
    ASSERT_TRUE(world.loadTileAt(from.lat, from.lon, c.startTile));
    ASSERT_TRUE(world.loadTileAt(to.lat, to.lon, c.endTile));
    FlightRules rules;
    rules.safetyGapMeters = c.gap;
    makeService(rules);
    // The aircraft is shared by all rounds; without this the count below would include earlier
    // missions.
    a->missions.clear();
    Status s = go(true, c.given, from, to);
    ASSERT_TRUE(s.ok()) << c.name << ": " << s.error()->format();
    ASSERT_EQ(a->missions.size(), 1u) << c.name;
    EXPECT_EQ(a->missions[0].size(), 59u) << c.name;
    EXPECT_EQ(hoverAltitudeMm(a->missions[0]), std::lround(c.expected * 1000)) << c.name;
    EXPECT_DOUBLE_EQ(service->gotoTarget().value()->altitude, c.expected) << c.name;
  }
}

TEST_F(GotoServiceTest, MissingTerrainAnywhereOnThePathSendsNothing) {
  const TileCoordinates t = *tileXYZ(14, kTarget.lat, kTarget.lon);
  // A target one tile further east, whose tile is not in memory.
  const GotoLatLng beyond{kTarget.lat, tileColumnLongitude(t.x + 1) + 0.001};
  // Makes sure the premise holds: were this tile in memory, the go-to would succeed and the test
  // would show nothing about missing terrain.
  ASSERT_FALSE(world.terrain->getCachedElevation(beyond.lat, beyond.lon));
  activate(a);
  makeService();
  // The second target has a NaN latitude. Its path shrinks to the two ends, and the NaN end has no
  // elevation, so it is refused as missing terrain before the mission's own position check is
  // reached.
  for (GotoLatLng to : {beyond, GotoLatLng{std::nan(""), kTarget.lon}}) {
    Status s = go(false, 450, kStart, to);
    ASSERT_FALSE(s.ok());
    ASSERT_TRUE(isUserError(s.error()));
    const auto& user = static_cast<const UserError&>(*s.error());
    EXPECT_EQ(user.message(), "Terrain samples are missing for requested GoTo path");
    EXPECT_EQ(user.level(), ZeLogLevel::error);
    ASSERT_TRUE(isInternalError(user.cause()));
    EXPECT_EQ(static_cast<const InternalError&>(*user.cause()).message(), "");
  }
  EXPECT_TRUE(a->calls.empty());
  EXPECT_FALSE(service->gotoTarget().value());
}

TEST_F(GotoServiceTest, PathAcrossTheLineIsCheckedOnTheTerrainItCrosses) {
  // From just west of the line to just east of it: the tiles on both sides are in memory,
  // the rest of the earth is not.
  const GotoLatLng from{-16.8, 179.999}, to{-16.8, -179.999};
  activate(a);
  world.resetTerrain();
  ASSERT_TRUE(world.loadTileAt(from.lat, from.lon, 480));
  ASSERT_TRUE(world.loadTileAt(to.lat, to.lon, 300));
  makeService();
  // Success is itself the proof: samples taken the long way round would fall on tiles that are not
  // loaded and end in the missing terrain error.
  Status s = go(false, 450, from, to);
  ASSERT_TRUE(s.ok()) << s.error()->format();
  ASSERT_EQ(a->missions.size(), 1u);
  EXPECT_EQ(hoverAltitudeMm(a->missions[0]), 500 * 1000);  // the higher tile, west of the line
}

TEST_F(GotoServiceTest, ValuesThatDoNotFitAreRefusedBeforeTheModeIsSent) {
  struct Case {
    const char* name;
    double altitude;
    double wait;
    const char* message;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // 3e6 m is 3000000000 mm, beyond a signed 32-bit field, and 7200 s is 7200000000 microseconds,
  // beyond an unsigned one. The NaN has to survive the comparison with the floor; a maximum that
  // dropped it would quietly fly at 500 m.
  const Case cases[] = {
      {"nan altitude", std::nan(""), 300, "GoTo altitude is not valid"},
      {"infinite altitude", inf, 300, "GoTo altitude is not valid"},
      {"altitude beyond the field", 3e6, 300, "GoTo altitude is not valid"},
      {"wait of two hours", 450, 7200, "GoTo wait time is out of range"},
      {"negative wait", 450, -5, "GoTo wait time is out of range"},
  };
  activate(a);
  makeService();
  for (const auto& c : cases) {
    // The rules are read at every gotoPoint, so changing them on the live service is enough.
    service->flightRules.defaultWaitSec = c.wait;
    Status s = go(true, c.altitude);
    ASSERT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(userMessage(s.error()), c.message) << c.name;
  }
  // Checked once for all rounds: not even the mode switch went out, so a refused go-to leaves the
  // aircraft in the mode it was in.
  EXPECT_TRUE(a->calls.empty());
  // A NaN safety gap poisons the floor the same way.
  service->flightRules = FlightRules::defaults();
  service->flightRules.safetyGapMeters = std::nan("");
  EXPECT_EQ(userMessage(go(false, 450).error()), "GoTo altitude is not valid");
  EXPECT_TRUE(a->calls.empty());
}

TEST_F(GotoServiceTest, NoActiveAircraft) {
  makeService();
  Status s = go(false, 450);
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(isInternalError(s.error()));
  EXPECT_EQ(userMessage(s.error()), "No active drone controller");
}

TEST_F(GotoServiceTest, ASecondCallWhileOneRunsIsRefused) {
  activate(a);
  makeService();
  a->holdMode.emplace();
  // The task runs up to its first wait as soon as it is called, which is why the service already
  // counts as running on the next line.
  auto first = service->gotoPoint(false, 450, kStart.lat, kStart.lon, kTarget.lat, kTarget.lon);
  EXPECT_TRUE(service->isRunning());
  // Refused at once, without waiting for the first call.
  auto second = await(service->gotoPoint(true, 450, kStart.lat, kStart.lon, kTarget.lat, kTarget.lon), 1000);
  ASSERT_TRUE(second) << "the second call waited";
  ASSERT_FALSE(second->ok());
  EXPECT_TRUE(isUserError(second->error()));
  EXPECT_EQ(userMessage(second->error()), "GoTo is already in progress");
  EXPECT_EQ(a->calls, std::vector<std::string>{"setMode 10"});
  // Copied before the reset, as the copy completes the same wait that setMode is suspended on.
  // Emptying holdMode keeps the later go-to from being held as well.
  Completer<Unit> release = *a->holdMode;
  a->holdMode.reset();
  release.complete(Unit{});
  auto result = await(std::move(first));
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(a->calls, kAllSteps);
  EXPECT_FALSE(service->isRunning());
  // Once it has ended, the next call goes ahead.
  EXPECT_TRUE(go(false, 450).ok());
  // Two complete go-tos of four steps each; the refused call added nothing.
  EXPECT_EQ(a->calls.size(), 8u);
}

TEST_F(GotoServiceTest, AFailedStepIsReturnedAndLaterStepsAreNotTaken) {
  struct Case {
    const char* name;
    std::function<void(ScriptedAircraft&, GotoWorld&)> arrange;
    std::vector<std::string> calls;
    const char* message;
  };
  // The storage case must stay last, because the broken target storage is mended only after the
  // loop. Its null message means that the storage's own error text is not compared.
  const std::vector<Case> cases = {
      {"mode refused", [](ScriptedAircraft& x, GotoWorld&) { x.modeResult = makeInternalError("mode no"); },
       {"setMode 10"}, "mode no"},
      {"upload refused", [](ScriptedAircraft& x, GotoWorld&) { x.loadError = makeInternalError("Binary data ack error - 3"); },
       {"setMode 10", "loadMission"}, "Binary data ack error - 3"},
      {"start refused", [](ScriptedAircraft& x, GotoWorld&) { x.startResult = makeInternalError("Mission start ack error"); },
       {"setMode 10", "loadMission", "startMission"}, "Mission start ack error"},
      {"target not stored", [](ScriptedAircraft&, GotoWorld& w) { ASSERT_TRUE(w.breakTargets()); },
       {"setMode 10", "loadMission", "startMission"}, nullptr},
  };
  for (const auto& c : cases) {
    // A new aircraft for each case starts with no recorded calls and no failures set.
    auto x = std::make_shared<ScriptedAircraft>(kNodeA);
    activate(x);
    makeService();
    c.arrange(*x, world);
    Status s = go(false, 450);
    ASSERT_FALSE(s.ok()) << c.name;
    if (c.message) {
      EXPECT_EQ(userMessage(s.error()), c.message) << c.name;
    }
    EXPECT_EQ(x->calls, c.calls) << c.name;
    EXPECT_FALSE(service->gotoTarget().value()) << c.name;
  }
  // Storage has to work again before it can be read; only then does the missing record show that
  // no failed go-to left a target behind.
  ASSERT_TRUE(world.mendTargets());
  EXPECT_FALSE(world.stored(kNodeA));
}

TEST_F(GotoServiceTest, CameraFailureIsOnlyLogged) {
  LogCapture log;
  activate(a);
  makeService();
  // The camera is the last step, after the target has been stored, so its failure leaves a flight
  // under way and the go-to still reports success.
  a->cameraResult = makeInternalError("camera busy");
  Status s = go(false, 450);
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(a->calls, kAllSteps);
  EXPECT_TRUE(service->gotoTarget().value());
  EXPECT_TRUE(spinUntil([&] { return log.contains("Can't switch camera to auto mode"); }, 2000)) << log.text();
  EXPECT_TRUE(log.contains("camera busy"));
}

TEST_F(GotoServiceTest, StoredTargetShowsOnActivationWithoutAStatus) {
  const GotoTargetRecord stored{kNodeA, 47.1, 8.2, 612.5};
  ASSERT_TRUE(world.store(stored));
  makeService();
  EXPECT_FALSE(service->gotoTarget().value());
  activate(a);
  ASSERT_TRUE(spinUntil([&] { return service->gotoTarget().value().has_value(); }, 2000));
  EXPECT_EQ(service->gotoTarget().value(), stored);
  // Another aircraft without a target, then back.
  activate(b);
  // The new aircraft has no stored target, and a load that finds none clears the previous
  // aircraft's target.
  EXPECT_TRUE(spinUntil([&] { return !service->gotoTarget().value(); }, 2000));
  activate(a);
  EXPECT_TRUE(spinUntil([&] { return service->gotoTarget().value() == stored; }, 2000));
  // No aircraft: none at once.
  activate(nullptr);
  EXPECT_FALSE(service->gotoTarget().value());
}

TEST_F(GotoServiceTest, TheFirstStatusInAnotherModeDeletesTheTarget) {
  activate(a);
  makeService();
  ASSERT_TRUE(go(false, 450).ok());
  a->report(10);  // go-to: kept
  settle();
  EXPECT_TRUE(service->gotoTarget().value());
  EXPECT_TRUE(world.stored(kNodeA));
  // Both reports ask for the same delete. The service marks the node while its delete is under
  // way, so the second one has nothing to start.
  a->report(7);
  a->report(3);  // while the first delete is under way
  ASSERT_TRUE(spinUntil([&] { return !service->gotoTarget().value(); }, 2000));
  EXPECT_FALSE(world.stored(kNodeA));
  // A later go-to is remembered again; a status of the aircraft that is no longer
  // active does not reach the service.
  ASSERT_TRUE(go(false, 450).ok());
  activate(b);
  // Switching to the other aircraft dropped the subscription to this one. The check goes to the
  // database because gotoTarget now belongs to the other aircraft.
  a->report(7);
  settle();
  EXPECT_TRUE(world.stored(kNodeA));
}

TEST_F(GotoServiceTest, ADeleteThatFailsKeepsTheTargetUntilTheNextStatus) {
  activate(a);
  makeService();
  ASSERT_TRUE(go(false, 450).ok());
  ASSERT_TRUE(world.breakTargets());
  a->report(7);
  settle();
  EXPECT_TRUE(service->gotoTarget().value());
  ASSERT_TRUE(world.mendTargets());
  // This works only if a failed delete also takes the node off the list of deletes under way; a
  // mark left behind would block every later attempt and keep the target for good.
  a->report(7);
  ASSERT_TRUE(spinUntil([&] { return !service->gotoTarget().value(); }, 2000));
  EXPECT_FALSE(world.stored(kNodeA));
}

TEST_F(GotoServiceTest, ALoadThatFailsLeavesTheHolderAsItWas) {
  activate(a);
  makeService();
  ASSERT_TRUE(go(false, 450).ok());
  const auto shown = service->gotoTarget().value();
  ASSERT_TRUE(world.breakTargets());
  activate(b);
  settle();
  // The first aircraft's target stays visible although the other one is now active: a failed load
  // changes nothing, whereas a load that finds no record clears it.
  EXPECT_EQ(service->gotoTarget().value(), shown);
}

TEST_F(GotoServiceTest, ALoadOvertakenByAnotherActivationIsIgnored) {
  ASSERT_TRUE(world.store({kNodeA, 47.1, 8.2, 600}));
  makeService();
  activate(a);
  // This second change gives the service a newer generation, so the first load returns with an
  // outdated number and is dropped. Without that check the stored target would appear with no
  // aircraft active.
  activate(nullptr);  // before a's load has come back
  settle();
  EXPECT_FALSE(service->gotoTarget().value());
}

TEST_F(GotoServiceTest, DisposeStopsFollowing) {
  activate(a);
  makeService();
  ASSERT_TRUE(go(false, 450).ok());
  service->dispose();
  a->report(7);
  activate(b);
  settle();
  // Disposing stops updates but does not clear the value: the last target stays readable, and
  // neither the status nor the change of aircraft touches it or the database.
  EXPECT_TRUE(service->gotoTarget().value());
  EXPECT_TRUE(world.stored(kNodeA));
  EXPECT_EQ(userMessage(go(false, 450).error()), "Go-to service disposed");
}

TEST_F(GotoServiceTest, DestroyedWhileACallRuns) {
  activate(a);
  makeService();
  a->holdMode.emplace();
  auto running = service->gotoPoint(false, 450, kStart.lat, kStart.lon, kTarget.lat, kTarget.lon);
  // The go-to is suspended inside setMode here and outlives its service. When it resumes it has to
  // notice this before using any member, and it ends with an error instead of going on to the
  // upload.
  service.reset();
  Completer<Unit> release = *a->holdMode;
  release.complete(Unit{});
  auto result = await(std::move(running));
  ASSERT_TRUE(result);
  EXPECT_EQ(userMessage(result->error()), "Go-to service disposed");
  EXPECT_EQ(a->calls, std::vector<std::string>{"setMode 10"});
}

}  // namespace
}  // namespace goto_service_test
