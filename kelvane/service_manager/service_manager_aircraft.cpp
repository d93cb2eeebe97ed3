// The aircraft side of the service manager: building, activating, replacing, restoring
// and unpairing the active aircraft, and the armed-flag handler.
#include <QDateTime>
#include "varsk_transport/src/aes_cipher.h"
#include "common/logger/logger.h"
#include "kelvane/service_manager/service_manager.h"

namespace {

// Lets a handler that is an ordinary function return a finished Task. Such a handler does its work
// inside the call, so its captures are not needed after it returns.
Task<> readyTask() { co_return; }

// A missing status counts as not armed, so callers need no separate check for an aircraft that has
// not reported yet.
bool isArmed(const std::optional<VehicleStatus>& status) {
  return status && status->flags.has(VehicleStatusFlags::armed);
}

}  // namespace

// Releases the aircraft slot when the operation holding it ends, however it ends.
class AircraftLock {
 public:
  // Takes over a slot that is already held: construct it only after acquireAircraftLock() returned
  // true, because the constructor acquires nothing and the destructor releases regardless.
  AircraftLock(ServiceManager* owner, Lifetime::Token alive) : _owner(owner), _alive(std::move(alive)) {}
  ~AircraftLock() {
    // The owner is a raw pointer, and the coroutine frame holding this lock can outlast the
    // manager. The token tells whether the pointer may still be followed.
    if (_owner && !_alive.expired()) _owner->releaseAircraftLock();
  }
  // A copy would release the slot a second time and let two operations run at once.
  AircraftLock(const AircraftLock&) = delete;
  AircraftLock& operator=(const AircraftLock&) = delete;

 private:
  ServiceManager* _owner;
  Lifetime::Token _alive;
};

// True means the caller owns the slot and must release it. Waiters are served in order of arrival.
// With A running and B and C queued, A's release completes B while the flag stays set, B's release
// completes C, and C's release finds the queue empty and clears the flag.
Task<bool> ServiceManager::acquireAircraftLock() {
  Lifetime::Token alive = _life.token();
  if (!_aircraftBusy) {
    _aircraftBusy = true;
    co_return true;
  }
  Completer<Unit> turn;
  _aircraftQueue.push_back(turn);
  auto waiting = turn.wait();
  Result<Unit> got = co_await std::move(waiting);
  // After the wait only locals are read, since the manager may have been destroyed meanwhile.
  // False means the slot was not obtained, and the caller must leave without making an
  // AircraftLock.
  co_return got.ok() && !alive.expired();
}

void ServiceManager::releaseAircraftLock() {
  if (_aircraftQueue.empty()) {
    _aircraftBusy = false;
    return;
  }
  // The slot passes straight to the next waiter (the flag stays set).
  Completer<Unit> next = _aircraftQueue.front();
  // Removed before it is completed, so that a waiter which runs at once and releases in its turn
  // does not find its own entry still at the front.
  _aircraftQueue.pop_front();
  next.complete(Unit{});
}

// Builds the aircraft's objects from the inside out: cipher, encryptor, transport, controller,
// flight controller, manager. Nothing is published or started here, so a bad key returns an error
// with the manager's members unchanged. The station's own address is read from _config at this
// moment.
Result<std::shared_ptr<DroneManager>> ServiceManager::_createDroneManager(const RegisteredDrone& drone) {
  const std::string node = drone.nodeAddress.toString();
  if (drone.encryptionKey.isEmpty()) {
    logInfo("Drone " + node + " has empty encryption key, skipping");
    return makeInternalError("Invalid encryption key");
  }
  logInfo("Creating transport for node " + node);
  Result<std::shared_ptr<AesGcmCipher>> cipher = AesGcmCipher::fromHexKey(drone.encryptionKey.toStdString());
  if (!cipher.ok()) return cipher.error();
  // A result without an error can still hold a null pointer, which must not reach the encryptor.
  if (!cipher.value()) return makeInternalError("Failed to create drone cipher");
  auto encryptor = std::make_shared<const ZEPacketEncryptor>(cipher.value());
  auto transport = std::make_unique<Transport>(encryptor, std::make_unique<Guarantor>(), NodeAddress(_config.manetAddress),
                                               drone.nodeAddress, *_udpRouter, _clock);
  auto controller = std::make_unique<DroneController>(drone.nodeAddress, std::move(transport), _clock);
  // The reporter outlives the service manager and everything it makes.
  UserReporter* reporter = _reporter;
  auto flightController = std::make_unique<FlightController>(*controller, _flightDbService,
                                                             [reporter](const ErrorPtr& error) {
                                                               if (reporter) reporter->reportUserError(error);
                                                             });
  // The flight controller was given a reference to the controller. Moving the unique_ptr passes on
  // ownership but leaves the object at the same address, so that reference stays valid.
  auto manager = std::make_shared<DroneManager>(drone, std::move(controller), std::move(flightController));
  _configureFlightController(manager->flightController());
  return manager;
}

// Ties manual control to the armed flag of this aircraft. The handler belongs to the flight
// controller, which can be kept alive by others holding the DroneManager, so it checks the token
// before using the service manager.
void ServiceManager::_configureFlightController(FlightController& flightController) {
  Lifetime::Token alive = _life.token();
  ServiceManager* self = this;
  // Runs after the flight controller's own tracking for every state.
  flightController.addHandler([alive, self](std::optional<DroneState> previous, DroneState current) -> Task<> {
    if (!alive.expired()) self->onArmedState(previous, current);
    return readyTask();
  });
}

// Acts on changes of the armed flag, not on its level. No previous state followed by an armed one
// starts the actor, armed to armed does nothing, and armed to unarmed stops it. A status that
// disappears after an armed one also counts as disarming.
void ServiceManager::onArmedState(const std::optional<DroneState>& previous, const DroneState& current) {
  const bool wasArmed = previous && isArmed(previous->status);
  const bool nowArmed = isArmed(current.status);
  if (nowArmed && !wasArmed) {
    _manualControlActor->start();
  } else if (wasArmed && !nowArmed) {
    _manualControlActor->stop();
    // Looked at on the disarming change alone, so one disarm gives at most one report. The status
    // is tested first because its absence also leads here.
    if (current.status && current.status->error_flags.has(VehicleErrorFlags::rpm_out_of_range))
      _reporter->reportUserErrorStr(QStringLiteral("RPM out of range"));
  }
}

// Registers stream 0 of the aircraft with the video gate, then hands it to the player. The key is
// the same stored hex string that the link's cipher is made from. A failure returns at once
// without undoing earlier steps; _initializeDrone does that.
Task<Status> ServiceManager::_attachVideoStream(RegisteredDrone drone) {
  Lifetime::Token alive = _life.token();
  Result<Bytes> key = decodeHexStrict(drone.encryptionKey.toStdString());
  if (!key.ok()) co_return Status(key.error());
  Status added = _videoGateService->addStream(drone.nodeAddress, 0, key.value());
  if (!added.ok()) co_return added;
  BroadcastStream<VideoData>* stream = _videoGateService->getVideoStream(drone.nodeAddress, 0);
  if (!stream) co_return Status(makeInternalError("Failed to attach video stream"));
  // The player drops its earlier source first, so the new stream is the one it is left with.
  _droneVideoController->clearDataSource();
  auto adding = _droneVideoController->addDataSource(stream);
  co_await std::move(adding);
  if (alive.expired()) co_return Status(makeInternalError("Service manager destroyed"));
  co_return Status();
}

// Activates an aircraft and publishes it as the last step, so observers of the active holder do
// not see one whose video failed to attach. The caller must hold the aircraft slot and have torn
// down any earlier aircraft, because this overwrites the active holder without disposing what was
// in it.
Task<Status> ServiceManager::_initializeDrone(RegisteredDrone drone) {
  Lifetime::Token alive = _life.token();
  Result<std::shared_ptr<DroneManager>> made = _createDroneManager(drone);
  if (!made.ok()) co_return Status(made.error());
  std::shared_ptr<DroneManager> manager = made.value();

  _cameraControlActor->start(manager->vehicleLink());
  _cameraTargetService->start(manager->vehicleLink());

  auto attaching = _attachVideoStream(drone);
  Status attached = co_await std::move(attaching);
  // The actors, the player and the gate went with the service manager, so the local DroneManager
  // is all that may still be touched.
  if (alive.expired()) {
    manager->dispose();
    co_return attached;
  }
  // Shut-down may have begun during the wait. Turning success into an error sends it through the
  // undo below instead of publishing an aircraft after disposal.
  if (attached.ok() && _disposed) attached = Status(makeInternalError("Service manager disposed"));
  if (!attached.ok()) {
    // One undo serves every failure, including a key that did not decode and so added no stream.
    // The actors use the aircraft's link, so they stop before the manager that owns it is
    // disposed.
    _cameraControlActor->stop();
    _cameraTargetService->stop();
    _droneVideoController->clearDataSource();
    _videoGateService->removeStream(drone.nodeAddress, 0);
    manager->dispose();
    co_return attached;
  }

  // Started before the aircraft is published, so whoever reacts to the new active aircraft finds
  // the requester already at work.
  _deviceDescriptionRequester->start(manager->droneController());
  _activeDroneManager.set(manager);
  co_return Status();
}

// Old and new requester write to the same notifier, so the old one is disposed before the
// descriptions are cleared. The object itself is replaced: a reference obtained earlier from
// deviceDescriptionRequester() must not be used after this.
void ServiceManager::renewDescriptionRequester() {
  _deviceDescriptionRequester->dispose();
  _vehicleDevicesDescription.set(std::nullopt);
  _deviceDescriptionRequester = std::make_unique<DeviceDescriptionRequester>(_vehicleDevicesDescription, _clock);
}

// Does nothing when no aircraft is active, so a first pairing can call it too. The local shared
// pointer keeps the aircraft alive after the holder lets go of it.
void ServiceManager::tearDownActiveDrone() {
  std::shared_ptr<DroneManager> old = _activeDroneManager.value();
  if (!old) return;
  renewDescriptionRequester();
  _manualControlActor->stop();
  _cameraControlActor->stop();
  _cameraTargetService->stop();
  // The player lets go of the stream before the gate forgets it.
  _droneVideoController->clearDataSource();
  _videoGateService->removeStream(old->nodeAddress(), 0);
  // Observers are told there is no aircraft before the old one is disposed, so they can let go of
  // it while it still works.
  _activeDroneManager.set(nullptr);
  old->dispose();
}

Task<Status> ServiceManager::_initializeDroneFromStorage() {
  Lifetime::Token alive = _life.token();
  auto locking = acquireAircraftLock();
  if (!co_await std::move(locking)) co_return Status(makeInternalError("Service manager destroyed"));
  AircraftLock lock(this, alive);

  std::vector<RegisteredDrone> drones = _droneStorageService->getAllDrones();
  // Pairing replaces the whole stored set with one aircraft, so two or more break that rule. None
  // is picked; the storage is cleared and start-up gets an error.
  if (drones.size() >= 2) {
    auto clearing = _droneStorageService->clear();
    Status cleared = co_await std::move(clearing);
    (void)cleared;  // the start-up fails either way
    co_return Status(makeInternalError("More than one drone found in database"));
  }
  // A station with no paired aircraft starts normally, with the active slot left empty.
  if (drones.empty()) co_return Status();
  auto activating = _initializeDrone(drones.front());
  Status activated = co_await std::move(activating);
  co_return activated;
}

// With A active and B newly paired, storage goes from A to B, A is torn down, and B is activated.
// If saving fails, A stays as it was. If activation fails, B is deleted and A is not brought back,
// so the station is left without an aircraft.
Task<Status> ServiceManager::_onDroneRegistered(RegisteredDrone drone) {
  Lifetime::Token alive = _life.token();
  const ErrorPtr gone = makeInternalError("Service manager destroyed");
  auto locking = acquireAircraftLock();
  if (!co_await std::move(locking)) co_return Status(gone);
  AircraftLock lock(this, alive);
  // Disposal may have begun while this waited for the slot. Nothing has been stored yet, so there
  // is nothing to put back.
  if (_disposed) co_return Status(makeInternalError("Service manager disposed"));

  // What is stored now, to put back should the station stop before the new aircraft
  // is activated and answered.
  const std::vector<RegisteredDrone> previous = _droneStorageService->getAllDrones();
  // Stored first, in one transaction: on failure the old aircraft stays stored and active.
  auto saving = _droneStorageService->replaceAllWith(drone);
  Status saved = co_await std::move(saving);
  if (alive.expired()) co_return Status(gone);
  if (!saved.ok()) {
    _reporter->reportUserError(makeUserError("Failed to save drone information.", saved.error()));
    co_return saved;
  }
  logInfo("Saved registered drone to SQLite (ID: " + drone.nodeAddress.toString() + ")");
  if (_disposed) {
    // Shut-down began while the aircraft was being stored. It is neither activated nor
    // answered now, so it must not be what the next start restores: the previous
    // aircraft is put back (the pairing's disposal waits for this before the database
    // closes), and the new one never learns a key the station does not hold.
    Status restored;
    // With nothing stored before, deleting the new aircraft restores the empty state. Otherwise
    // the first entry replaces it, which is enough because at most one aircraft is kept.
    if (previous.empty()) {
      auto forgetting = _droneStorageService->deleteDrone(drone.nodeAddress);
      restored = co_await std::move(forgetting);
    } else {
      auto putting = _droneStorageService->replaceAllWith(previous.front());
      restored = co_await std::move(putting);
    }
    if (alive.expired()) co_return Status(gone);
    if (!restored.ok()) logError("Failed to put back the aircraft stored before the pairing", restored.error());
    co_return Status(makeInternalError("Service manager disposed"));
  }

  tearDownActiveDrone();

  auto activating = _initializeDrone(drone);
  Status activated = co_await std::move(activating);
  if (alive.expired()) co_return Status(gone);
  if (!activated.ok()) {
    _reporter->reportUserError(makeUserError("Failed to register new drone.", activated.error()));
    // The aircraft is not answered, so it never learns this key: it is not kept either,
    // and storage again agrees with the (empty) active slot.
    auto forgetting = _droneStorageService->deleteDrone(drone.nodeAddress);
    Status forgotten = co_await std::move(forgetting);
    if (alive.expired()) co_return activated;
    if (!forgotten.ok()) logError("Failed to remove the drone that could not be activated", forgotten.error());
    co_return activated;
  }
  co_return Status();
}

// Holds the slot around unregisterLocked, so a pairing cannot replace the aircraft between the
// erase message and the deletion from storage.
Task<Status> ServiceManager::unregister(NodeAddress address) {
  Lifetime::Token alive = _life.token();
  auto locking = acquireAircraftLock();
  if (!co_await std::move(locking)) co_return Status(makeInternalError("Service manager destroyed"));
  AircraftLock lock(this, alive);
  auto running = unregisterLocked(address);
  Status result = co_await std::move(running);
  co_return result;
}

// The caller must hold the aircraft slot. Until the aircraft has acknowledged, every failure
// leaves it active and stored.
Task<Status> ServiceManager::unregisterLocked(NodeAddress address) {
  Lifetime::Token alive = _life.token();
  const ErrorPtr gone = makeInternalError("Service manager destroyed");
  std::shared_ptr<DroneManager> manager = _activeDroneManager.value();
  if (!manager) co_return Status(makeInternalError("No active drone manager to unregister"));
  // A request for an aircraft other than the active one is refused before any message is sent.
  if (!(manager->nodeAddress() == address)) co_return Status(makeInternalError("Active drone manager address mismatch"));

  // The local shared pointer keeps the controller alive while the answer is awaited, even if the
  // active holder changes.
  auto erasing = manager->droneController().unregister();
  Status erased = co_await std::move(erasing);
  if (alive.expired()) co_return Status(gone);
  if (!erased.ok()) co_return erased;

  tearDownActiveDrone();

  auto clearing = _gotoTargetDbService->remove(address);
  Status cleared = co_await std::move(clearing);
  if (alive.expired()) co_return Status(gone);
  // A go-to target that could not be deleted is reported but does not stop the unpairing. The
  // result of the storage deletion below is what the caller gets.
  if (!cleared.ok()) _reporter->reportUserError(makeUserError("Failed to clear GoTo target", cleared.error()));

  auto deleting = _droneStorageService->deleteDrone(address);
  Status deleted = co_await std::move(deleting);
  co_return deleted;
}
