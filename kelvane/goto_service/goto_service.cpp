/*
 * Runs one go-to at a time against the active aircraft and keeps the shown target in step with the
 * database. A go-to checks the terrain and builds the mission before its first command, then sets
 * the mode, loads, starts and stores the target, stopping at the first failure. Separately, a
 * change of aircraft reloads the stored target, and a status in a mode other than go-to removes
 * it. The service may be destroyed during an await, so coroutines test a lifetime token before
 * touching members again.
 */
#include "kelvane/goto_service/goto_service.h"

#include <algorithm>

#include "common/logger/logger.h"
#include "kelvane/terrain/terrain_cache_service.h"

namespace {

constexpr int kTerrainZoom = 14;

ErrorPtr disposedError() { return makeInternalError("Go-to service disposed"); }

// Clears the running flag when the call ends, unless the service is gone.
class RunningGuard {
 public:
  RunningGuard(Lifetime::Token alive, bool* flag) : _alive(std::move(alive)), _flag(flag) { *_flag = true; }
  ~RunningGuard() {
    if (!_alive.expired()) *_flag = false;
  }
  // A copy would clear the flag at its own end, while the go-to is still running.
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;

 private:
  Lifetime::Token _alive;
  bool* _flag;
};

}  // namespace

GotoService::GotoService(TerrainCacheService& terrain, GotoTargetDbService& targets,
                         GotoAircraftSource activeAircraft, FlightRules rules)
    : flightRules(std::move(rules)), _terrain(terrain), _targets(targets), _active(std::move(activeAircraft)) {
  if (_active.changes) _holderSub = _active.changes->addListener([this] { synchronize(); });
  // This first run covers an aircraft that is already active at construction, which no change
  // notice would announce.
  synchronize();
}

GotoService::~GotoService() { dispose(); }

void GotoService::dispose() {
  if (_disposed) return;
  _disposed = true;
  _statusSub.cancel();
  _holderSub.cancel();
  ++_generation;  // loads under way no longer apply
}

std::optional<double> GotoService::highestTerrain(GotoLatLng start, GotoLatLng end) const {
  std::optional<double> highest;
  for (const GotoLatLng& p : gotoPathSamples(start, end)) {
    std::optional<double> h = _terrain.getCachedElevation(p.lat, p.lon, kTerrainZoom);
    // One unknown sample makes the whole path unknown: a maximum over the rest could miss the
    // highest ground.
    if (!h) return std::nullopt;
    highest = highest ? std::max(*highest, *h) : *h;
  }
  return highest;
}

Task<Status> GotoService::gotoPoint(bool onGround, double altitude, double currentLat, double currentLon,
                                    double targetLat, double targetLon) {
  Lifetime::Token alive = _life.token();
  if (_disposed) co_return disposedError();
  if (_running) {
    co_return makeUserError("GoTo is already in progress",
                            makeInternalError("gotoPoint was called while another go-to is running"));
  }
  // Created only after the check above: a refused second call must not own a guard, or its end
  // would clear the first call's flag.
  RunningGuard guard(alive, &_running);

  // The local shared pointer holds this aircraft through the awaits, so a change of active
  // aircraft midway does not redirect the later commands.
  std::shared_ptr<GotoAircraft> aircraft = _active.current ? _active.current() : nullptr;
  if (!aircraft) co_return makeInternalError("No active drone controller");

  const GotoLatLng current{currentLat, currentLon};
  const GotoLatLng target{targetLat, targetLon};
  std::optional<double> highest = highestTerrain(current, target);
  if (!highest) co_return makeUserError(kTerrainMissingText, makeInternalError(""));

  // A NaN on either side stays NaN (std::max would silently pick one), and is refused by
  // the mission builder below.
  const double floor = *highest + flightRules.safetyGapMeters;
  // With terrain at 120 m and a gap of 30 m the floor is 150 m: a request for 100 m flies at 150,
  // one for 200 m stays at 200.
  const double gotoAltitude = (std::isnan(altitude) || std::isnan(floor)) ? std::nan("") : std::max(altitude, floor);

  GotoMissionInput input;
  input.onGround = onGround;
  input.waitSec = flightRules.defaultWaitSec;
  input.current = current;
  input.altitudeMeters = gotoAltitude;
  input.target = target;
  Result<Bytes> mission = buildGotoMission(input);
  if (!mission.ok()) co_return mission.error();

  auto modeTask = aircraft->setMode(ControlMode::mode_goto);
  Status mode = co_await std::move(modeTask);
  // The token comes first, as _disposed is itself a member and cannot be read once the service is
  // gone.
  if (alive.expired() || _disposed) co_return disposedError();
  if (!mode.ok()) co_return mode;

  auto loadTask = aircraft->loadMission(std::move(mission).value());
  Result<int64_t> hash = co_await std::move(loadTask);
  if (alive.expired() || _disposed) co_return disposedError();
  if (!hash.ok()) co_return hash.error();

  auto startTask = aircraft->startMission(*hash);
  Status started = co_await std::move(startTask);
  if (alive.expired() || _disposed) co_return disposedError();
  if (!started.ok()) co_return started;

  GotoTargetRecord record;
  record.nodeAddress = aircraft->nodeAddress();
  record.latitude = targetLat;
  record.longitude = targetLon;
  record.altitude = gotoAltitude;
  auto storeTask = storeTarget(record);
  Status stored = co_await std::move(storeTask);
  if (alive.expired() || _disposed) co_return disposedError();
  if (!stored.ok()) co_return stored;

  auto cameraTask = aircraft->setCameraMode(CameraMode::mode_auto);
  Status camera = co_await std::move(cameraTask);
  // The mission has started and its target is stored by now, so a camera failure is only logged
  // and the go-to still succeeds.
  if (!camera.ok()) logError("Can't switch camera to auto mode", camera.error());
  co_return Status{};
}

Task<Status> GotoService::storeTarget(GotoTargetRecord record) {
  Lifetime::Token alive = _life.token();
  auto upsertTask = _targets.upsert(record);
  Status saved = co_await std::move(upsertTask);
  if (alive.expired()) co_return disposedError();
  if (!saved.ok()) co_return saved;
  _knownTargets[record.nodeAddress.value()] = record;
  // The write may end after a switch of aircraft; the target is then remembered for its own node,
  // and the shown one is left alone.
  if (isActive(record.nodeAddress)) _gotoTarget.set(record);
  co_return Status{};
}

bool GotoService::isActive(NodeAddress node) const { return _activeNode && *_activeNode == node; }

void GotoService::synchronize() {
  if (_disposed) return;
  // Loads begun for the previous aircraft carry the old number and drop their result, however late
  // they finish.
  ++_generation;
  _statusSub.cancel();
  std::shared_ptr<GotoAircraft> aircraft = _active.current ? _active.current() : nullptr;
  if (!aircraft) {
    _activeNode.reset();
    _gotoTarget.set(std::nullopt);
    return;
  }
  const NodeAddress node = aircraft->nodeAddress();
  _activeNode = node;
  _statusSub = aircraft->listenVehicleStatus([this, node](const VehicleStatus& status) {
    if (status.current_mode != uint8_t(ControlMode::mode_goto)) clearTarget(node);
  });
  loadTarget(node, _generation);
}

Task<> GotoService::loadTarget(NodeAddress node, uint64_t generation) {
  Lifetime::Token alive = _life.token();
  auto loadTask = _targets.loadByNode(node);
  Result<std::optional<GotoTargetRecord>> loaded = co_await std::move(loadTask);
  if (alive.expired() || _disposed || generation != _generation) co_return;
  if (!loaded.ok()) co_return;  // dropped: holder and map stay as they were
  if (*loaded) {
    _knownTargets[node.value()] = **loaded;
    _gotoTarget.set(**loaded);
  } else {
    _knownTargets.erase(node.value());
    _gotoTarget.set(std::nullopt);
  }
}

Task<> GotoService::clearTarget(NodeAddress node) {
  Lifetime::Token alive = _life.token();
  // A status that comes before the stored target is loaded finds no entry and is passed over; a
  // later one tries again.
  if (!_knownTargets.contains(node.value())) co_return;
  // Statuses arrive every few hundred milliseconds; one delete per target is enough.
  if (!_clearing.insert(node.value()).second) co_return;
  auto removeTask = _targets.remove(node);
  Status removed = co_await std::move(removeTask);
  if (alive.expired()) co_return;
  // Released on failure too, so that the next status can retry the delete.
  _clearing.erase(node.value());
  if (!removed.ok()) co_return;  // the entry stays
  _knownTargets.erase(node.value());
  if (isActive(node)) _gotoTarget.set(std::nullopt);
}
