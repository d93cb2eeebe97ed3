/*
 * Turns changes in the station's holders into the buttons, camera mode and horizon that QML reads,
 * and turns presses and stick drags into commands for the aircraft. A watched holder calls
 * refresh() or refreshAttitude(), which recompute a snapshot and signal only when it differs
 * enough from the last one. Presses that command the aircraft run as static coroutines over a
 * QPointer: they take the active manager, start the command, let the manager go and only then
 * await. They share _in and _released, which release() changes, so after an await the object is
 * checked again before its members are read.
 */
#include "kelvane/app/flight/controls/flight_controls.h"

#include <set>

#include "kelvane/app/aircraft_state/aircraft_stream_providers.h"
#include "kelvane/manual_controls/camera_control_actor.h"
#include "kelvane/manual_controls/camera_target_service.h"
#include "kelvane/providers/config_providers.h"
#include "common/errors/error_types.h"
#include "kelvane/providers/flag_notifiers.h"
#include "kelvane/geofence/geo_fence_sync_service.h"
#include "kelvane/manual_controls/manual_control_actor.h"
#include "kelvane/app/aircraft_state/vehicle_state_providers.h"
#include "kelvane/video_gate/video_controllers/player_video_controller.h"

// Generated with the module's type registrations.
void qml_register_types_Kelvane_FlightControls();

using flightcontrols::FlightButton;

// --- StickControl ------------------------------------------------------------------------------

StickControl::StickControl(Axis axis, ManualControlActor* actor, QObject* parent)
    : QObject(parent), _axis(axis), _actor(actor) {}

// Sends on each call, even when the knob is already held at its rim and the clamped offset stays
// the same, so the actor hears of the whole drag and not just of changes.
void StickControl::move(double x, double y) {
  _offset = flightcontrols::stickKnobOffset(_geometry, x, y);
  emit knobChanged();
  send();
}

// The knob signal is skipped when the knob was already centred, but the zero values are sent
// regardless: a repeated release costs one more (0, 0) and can't leave an old deflection standing.
void StickControl::release() {
  const bool moved = _offset != flightcontrols::StickOffset{};
  _offset = {};
  if (moved) emit knobChanged();
  send();
}

void StickControl::detach() { _actor = nullptr; }

// Values are derived from the clamped offset and not from the raw pointer, so what is sent matches
// the knob drawn. After detach() this does nothing, though the knob still moves on screen.
void StickControl::send() {
  if (!_actor) return;
  const flightcontrols::StickValues v = flightcontrols::stickValues(_geometry, _offset);
  // Each stick names just its own two fields of the update, so the left one passes no roll or
  // pitch of its own and the right one no yaw or thrust.
  if (_axis == Axis::leftStick) {
    _actor->updateControl(StickUpdate{.yaw = v.horizontal, .thrust = v.vertical});
  } else {
    _actor->updateControl(StickUpdate{.roll = v.horizontal, .pitch = v.vertical});
  }
}

// --- FlightControls ----------------------------------------------------------------------------

FlightControls::FlightControls(FlightControlsInputs inputs, QObject* parent)
    : QObject(parent),
      _in(inputs),
      _left(std::make_unique<StickControl>(StickControl::Axis::leftStick, inputs.manualControl)),
      _right(std::make_unique<StickControl>(StickControl::Axis::rightStick, inputs.manualControl)) {
  // Both snapshots are taken before any holder is watched, so the first change is compared with
  // the real starting state and not with default values.
  _shown = shown();
  _attitude = attitude();
  // A null holder is skipped here; the getters make the same null check when they read it. The
  // connections are kept so that release() can cut them one by one.
  auto watch = [this](StateHolder* holder) {
    if (holder) _watches.push_back(connect(holder, &StateHolder::changed, this, &FlightControls::refresh));
  };
  watch(_in.armed);
  watch(_in.vehicleStatus);
  watch(_in.gotoMode);
  watch(_in.gimbalStatus);
  if (_in.positionData) {
    // Position messages go to their own slot, so a change of attitude doesn't rebuild the button
    // list.
    _watches.push_back(
        connect(_in.positionData, &StateHolder::changed, this, &FlightControls::refreshAttitude));
  }
  if (_in.manualControl) {
    // The callable holds a QPointer and not a bare this: if it is called after this object has
    // gone, armSequence() sees null and answers with a refusal. Passing this as the first argument
    // lets release() withdraw the sequence under the same key.
    _in.manualControl->setArmSequence(this, [self = QPointer<FlightControls>(this)] { return armSequence(self); });
  }
}

void FlightControls::refresh() {
  Shown next = shown();
  if (next == _shown) return;
  _shown = std::move(next);
  emit changed();
}

// The comparison is with the attitude last shown, not the last one received. Slow drift therefore
// adds up: with a threshold of 1 px, steps of 0.4 px are held back twice and the third, at 1.2 px,
// is shown.
void FlightControls::refreshAttitude() {
  const Attitude next = attitude();
  if (flightcontrols::horizonMovePx(_attitude.pitchDeg, _attitude.rollDeg, next.pitchDeg, next.rollDeg) <
      flightcontrols::kHorizonMinimumMovePx)
    return;
  _attitude = next;
  emit attitudeChanged();
}

// Covers an owner that didn't call release() itself; after an earlier call this returns at once.
FlightControls::~FlightControls() { release(); }

void FlightControls::release() {
  if (_released) return;
  // Centred first, while the actor is still there: nothing keeps flying on these sticks.
  _left->release();
  _right->release();
  // Detaching has to follow the two releases above, because they send their zeros through the
  // actor pointer that is cleared here.
  _left->detach();
  _right->detach();
  // Set before the snapshots are recomputed below: live() is then false and the getters fall back
  // to their empty answers.
  _released = true;
  if (_in.manualControl) _in.manualControl->clearArmSequence(this);
  for (auto& c : _watches) disconnect(c);
  _watches.clear();
  // The reporter stays so that a later press can still say there is no drone, and the clock stays
  // for clock(). Every other input becomes null, so the null checks in the getters and presses
  // hold from here on.
  _in = FlightControlsInputs{.reporter = _in.reporter, .clock = _in.clock};
  // With nothing live this gives the ARM button alone, GoTo off and the day camera, and the
  // attitude below becomes 0, 0. Both signals are sent unconditionally so that bindings drop the
  // old aircraft's values.
  _shown = shown();
  _attitude = attitude();
  emit changed();
  emit attitudeChanged();
}

// Computed afresh from the holders on each call. Without a live armed holder the answer is ARM
// alone, whatever the mode says.
std::vector<FlightButton> FlightControls::buttons() const {
  const bool armed = live() && _in.armed && _in.armed->value();
  // A holder restarting for another aircraft (or none) still carries the old aircraft's
  // status, marked loading: only a fresh status counts.
  int mode = flightcontrols::kModeNone;
  if (live() && _in.vehicleStatus && _in.vehicleStatus->value().isData()) {
    mode = _in.vehicleStatus->value().valueOrNull()->current_mode;
  }
  return flightcontrols::flightButtonSet(armed, mode, _showGoto);
}

bool FlightControls::shows(FlightButton b) const {
  const std::vector<FlightButton> set = buttons();
  return std::find(set.begin(), set.end(), b) != set.end();
}

// Signals without comparing snapshots, because showGoto is itself a property under changed():
// while disarmed the button list stays the same, yet the flag has changed.
void FlightControls::setShowGoto(bool on) {
  if (on == _showGoto) return;
  _showGoto = on;
  _shown = shown();
  emit changed();
}

bool FlightControls::gotoActive() const { return live() && _in.gotoMode && _in.gotoMode->value(); }

FlightControls::CamMode FlightControls::camMode() const {
  // Day until the active aircraft's own status arrives: a restarting holder still carries
  // the previous aircraft's status, marked loading, and a failed one shows day too.
  std::optional<uint16_t> flags;
  if (live() && _in.gimbalStatus && _in.gimbalStatus->value().isData()) {
    flags = _in.gimbalStatus->value().valueOrNull()->flags.value;
  }
  // Maps the rules' enum to the one QML knows. Thermal leaves the switch and is returned at the
  // end, which gives the function a result on every path.
  switch (flightcontrols::camModeOfFlags(flags)) {
    case flightcontrols::CamMode::day:
      return CamMode::Day;
    case flightcontrols::CamMode::night:
      return CamMode::Night;
    case flightcontrols::CamMode::thermal:
      break;
  }
  return CamMode::Thermal;
}

FlightControls::Attitude FlightControls::attitude() const {
  if (!live() || !_in.positionData) return {};
  return {_in.positionData->pitchDeg(), _in.positionData->rollDeg()};
}

bool FlightControls::isTracking() const {
  return live() && _in.cameraTarget && _in.cameraTarget->isTracking().value();
}

// A size with a zero or negative side counts as unknown, since coverScale() divides by both sides.
flightcontrols::PictureSize FlightControls::pictureSize() const {
  if (live() && _in.video) {
    if (const std::optional<VideoSize>& size = _in.video->videoSize().value(); size && size->width > 0 && size->height > 0) {
      return flightcontrols::PictureSize{double(size->width), double(size->height)};
    }
  }
  return {};
}

std::string FlightControls::translated(const char* text) { return tr(text).toStdString(); }

void FlightControls::report(const char* text) {
  if (_in.reporter) _in.reporter->reportUserErrorStr(tr(text));
}

// Nobody awaits the task here; a failure reaches the pilot through the reporter.
void FlightControls::press(Button button) { auto running = pressed(button); }

Task<> FlightControls::pressed(Button button) {
  QPointer<FlightControls> self(this);
  switch (button) {
    case Button::Arm:
      return arm(self);
    case Button::Goto:
      // GoTo mode is the map's: nothing goes to the aircraft.
      if (live() && _in.gotoMode) _in.gotoMode->notifier().toggle();
      // The toggle is already done, so this hands back a task with no work in it, and callers can
      // await any button alike.
      return []() -> Task<> { co_return; }();
    case Button::Position:
      return switchMode(self, flightcontrols::kModeManualPosition);
    case Button::Follow:
      return switchMode(self, flightcontrols::kModeFollowTarget);
    case Button::Land:
      return switchMode(self, flightcontrols::kModeLand);
    case Button::Rth:
      break;
  }
  return switchMode(self, flightcontrols::kModeRth);
}

namespace {
// The active manager at this moment; none while none is active or it was disposed.
DroneManagerPtr activeManager(ActiveDroneManagerProvider* provider) {
  if (!provider) return nullptr;
  DroneManagerPtr manager = provider->value();
  return manager && !manager->disposed() ? manager : nullptr;
}
}  // namespace

// Shows the sequence's refusal for the ARM button. armSequence() leaves the reporting to its
// caller, so the stick gesture can use the same steps without a second message from here.
Task<> FlightControls::arm(QPointer<FlightControls> self) {
  Task<Status> arming = armSequence(self);
  const Status armed = co_await std::move(arming);
  if (!self || !self->live() || armed.ok()) co_return;
  if (self->_in.reporter) self->_in.reporter->reportUserError(armed.error());
}

namespace {
// A refusal of the arm sequence as the pilot reads it: the text, with the cause's reason
// when it has one for the pilot (an internal cause is only logged).
ErrorPtr refusal(const std::string& text, ErrorPtr cause) { return makeUserError(text, std::move(cause)); }
}  // namespace

// Checks run from cheapest to slowest: object, aircraft, position, fence service, upload, then
// arming. Each early return is a refusal, and arming is reached only when all the checks before it
// have passed.
Task<Status> FlightControls::armSequence(QPointer<FlightControls> self) {
  // What the sequence yields once the controls are released (the station is closing).
  const auto released = [] { return refusal(translated(kArmFailedText), makeInternalError("the flight screen is closing")); };
  if (!self || !self->live()) co_return released();
  DroneManagerPtr manager = activeManager(self->_in.activeDroneManager);
  if (!manager) co_return refusal(translated(kNoDroneText), makeInternalError("no aircraft is active"));
  std::set<qint64> loadedIds;
  std::optional<double> warningDistance;
  // Copied by value, so the upload and the start of the flight use the same warning distance even
  // if the rules change while the upload runs. Without a rules holder the defaults apply.
  const FlightRules rules = self->_in.flightRules ? self->_in.flightRules->value() : FlightRules::defaults();
  if (rules.enableGeofence) {
    const std::optional<VehiclePositionData> position =
        self->_in.positionData ? self->_in.positionData->value() : std::nullopt;
    if (!position || !position->latDeg || !position->lonDeg)
      co_return refusal(translated(kNoPositionText), makeInternalError("no position of the aircraft has come yet"));
    if (!self->_in.geoFenceSync) {
      co_return refusal(translated(kFenceUploadFailedText),
                        readableCause(makeInternalError("no geo-fence upload on this station")));
    }
    // The upload must end before arming: the aircraft is never armed without the fences
    // the rules ask for.
    Task<Result<std::set<int64_t>>> uploading = self->_in.geoFenceSync->loadSavedFencesToDroneWithLoadedIds(
        LatLng{*position->latDeg, *position->lonDeg}, rules.warningDistanceMeters);
    // Just a weak reference is held across the upload, so waiting doesn't keep a disposed
    // aircraft's manager alive.
    std::weak_ptr<DroneManager> weak = manager;
    manager.reset();
    Result<std::set<int64_t>> uploaded = co_await std::move(uploading);
    if (!self || !self->live()) co_return released();
    if (!uploaded.ok()) co_return refusal(translated(kFenceUploadFailedText), readableCause(uploaded.error()));
    // Takes up the same manager again and doesn't look up the active one: if the pilot selects
    // another aircraft during the upload, that one isn't armed by this press.
    manager = weak.lock();
    if (!manager || manager->disposed())
      co_return refusal(translated(kNoDroneText), makeInternalError("the aircraft went during the fence upload"));
    loadedIds.insert(uploaded.value().begin(), uploaded.value().end());
    // An upload that succeeds with no fences still leads to arming, but with no warning distance.
    if (!loadedIds.empty()) warningDistance = rules.warningDistanceMeters;
  }
  Task<Status> starting = manager->flightController().startFlight(std::move(loadedIds), warningDistance);
  manager.reset();
  // Nothing of self is read after this await, so the true outcome is returned even if the controls
  // were released meanwhile; arm() decides whether to show it.
  const Status started = co_await std::move(starting);
  if (!started.ok()) co_return refusal(translated(kArmFailedText), started.error());
  co_return Status();
}

// Reads self unchecked until the await, so the caller must pass a live object. After release() the
// manager provider is null and the press ends in the no-drone report.
Task<> FlightControls::switchMode(QPointer<FlightControls> self, int mode) {
  DroneManagerPtr manager = activeManager(self->_in.activeDroneManager);
  if (!manager) {
    self->report(kNoDroneText);
    co_return;
  }
  // GoTo mode ends with any mode change, whatever the aircraft answers.
  if (self->_in.gotoMode) self->_in.gotoMode->notifier().close();
  Task<Status> switching = manager->droneController().setMode(ControlMode(mode));
  manager.reset();
  const Status switched = co_await std::move(switching);
  if (!self || !self->live()) co_return;
  if (!switched.ok()) self->_in.reporter->reportUserError(makeUserError(translated(kModeFailedText), switched.error()));
}

// Steps from the mode the aircraft reports, not from the last one requested. From day it asks for
// night (number 2), and a second press before a new status arrives asks for night again.
void FlightControls::cycleCamMode() {
  if (!activeManager(_in.activeDroneManager)) {
    report(kNoDroneText);
    return;
  }
  const flightcontrols::CamMode shown = camMode() == CamMode::Day     ? flightcontrols::CamMode::day
                                        : camMode() == CamMode::Night ? flightcontrols::CamMode::night
                                                                      : flightcontrols::CamMode::thermal;
  if (_in.cameraControl) _in.cameraControl->setLightMode(flightcontrols::lightModeNumber(flightcontrols::nextCamMode(shown)));
}

void FlightControls::takePhoto() { auto running = shoot(QPointer<FlightControls>(this)); }

// Needs a non-null self on entry, like switchMode(). A failure that arrives after release() is
// dropped.
Task<> FlightControls::shoot(QPointer<FlightControls> self) {
  DroneManagerPtr manager = activeManager(self->_in.activeDroneManager);
  if (!manager) {
    self->report(kNoDroneText);
    co_return;
  }
  Task<Status> taking = manager->droneController().takePhoto();
  manager.reset();
  const Status taken = co_await std::move(taking);
  if (!self || !self->live()) co_return;
  if (!taken.ok()) self->_in.reporter->reportUserError(makeUserError(translated(kPhotoFailedText), taken.error()));
}

void FlightControls::track(int x, int y) { auto running = trackObject(QPointer<FlightControls>(this), x, y); }

Task<> FlightControls::trackObject(QPointer<FlightControls> self, int x, int y) {
  DroneManagerPtr manager = activeManager(self->_in.activeDroneManager);
  if (!manager) co_return;  // no aircraft: nothing, and nothing reported
  // Time stamp and flags are read before the await, so they belong to the moment of the gesture.
  // Without a video controller the stamp is 0.
  const int64_t timestamp = self->_in.video ? self->_in.video->frameTimestamp().value() : 0;
  const CameraControlFlags flags = self->_in.cameraControl ? self->_in.cameraControl->flags() : CameraControlFlags{};
  // The coordinates are narrowed to 16 bits, so they must lie within −32768 to 32767.
  Task<Status> tracking = manager->droneController().trackObject(int16_t(x), int16_t(y), timestamp, flags);
  manager.reset();
  const Status tracked = co_await std::move(tracking);
  if (!self || !self->live()) co_return;
  if (!tracked.ok()) self->_in.reporter->reportUserError(makeUserError(translated(kTrackFailedText), tracked.error()));
}

void registerFlightControlsQmlTypes() {
  // The static's initialiser runs the registration once, on the first call; the comma expression
  // merely gives it a value to store.
  static const bool registered = (qml_register_types_Kelvane_FlightControls(), true);
  (void)registered;
}
