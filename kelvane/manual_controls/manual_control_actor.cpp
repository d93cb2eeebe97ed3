/*
 * Keeps the current stick values, sends them to the active aircraft at a fixed period, and arms or
 * disarms when the sticks are held in one particular pose. Key bindings become stick updates; an
 * update is stored, published and then checked for the pose, while the send timer independently
 * reads whatever is stored. A pose that lasts for the hold time starts a coroutine that runs the
 * disarm or the installed arm sequence. That coroutine can outlive the actor, so it checks a
 * lifetime token before touching it again.
 */
#include "kelvane/manual_controls/manual_control_actor.h"

#include <algorithm>
#include <cctype>

#include "common/logger/logger.h"

ManualControlActor::ManualControlActor(ActiveAircraftSource activeAircraft, Clock& clock,
                                       FailureReporter reportFailure)
    : _activeAircraft(std::move(activeAircraft)), _clock(clock), _reportFailure(std::move(reportFailure)) {}

ManualControlActor::~ManualControlActor() {
  // The timers and the status subscription call back into this object, so they end before its
  // members go.
  _sendTimer.reset();
  _holdTimer.reset();
  _armedSub.cancel();
}

// Looked up afresh on each call, so a change of aircraft takes effect at the next one. Null covers
// a missing source, no active aircraft, no controller and a link that is no longer alive.
std::shared_ptr<VehicleLink> ManualControlActor::liveController() const {
  auto active = _activeAircraft ? _activeAircraft() : std::nullopt;
  if (!active || !active->controller || !active->controller->alive()) return nullptr;
  return active->controller;
}

void ManualControlActor::updateControl(StickUpdate u) {
  if (u.roll) _state.setRoll(*u.roll);
  if (u.pitch) _state.setPitch(*u.pitch);
  if (u.yaw) _state.setYaw(*u.yaw);
  if (u.thrust) _state.setThrust(*u.thrust);
  publish();
  // Last, because the detection reads the stored values, which may be clamped, and not the ones
  // passed in.
  detectGesture(u);
}

void ManualControlActor::resetControls() {
  _state = DroneControlState();
  // A reset counts as leaving the pose, so taking it again can fire again.
  _poseSpent = false;
  publish();
  cancelHold();
}

void ManualControlActor::applyKeyConfig(const KeyConfig& config, bool shiftHeld, bool pressed) {
  const std::string& axis = config.axis;
  bool known = axis == "roll" || axis == "pitch" || axis == "yaw" || axis == "thrust";
  if (!known) {
    if (pressed) logInfo("Unknown action: " + axis);
    return;
  }
  // Example: a thrust key with value 2900 and modifier value 10000 gives 2900, or 10000 with
  // shift. Its release gives 0 whether or not shift is held.
  double v = 0;
  if (pressed) {
    std::string modifier = config.modifier;
    std::transform(modifier.begin(), modifier.end(), modifier.begin(), [](unsigned char c) { return std::tolower(c); });
    v = (shiftHeld && modifier == "shift") ? config.modifierValue : config.value;
  }
  StickUpdate u;
  if (axis == "roll") u.roll = v;
  else if (axis == "pitch") u.pitch = v;
  else if (axis == "yaw") u.yaw = v;
  else u.thrust = v;
  updateControl(u);
}

Task<Status> ManualControlActor::setMode(ControlMode mode) {
  auto controller = liveController();
  if (!controller) co_return Status(makeInternalError("No controller set"));
  // The task keeps the link alive; the actor itself is not touched after the await.
  Status result = co_await controller->setMode(mode);
  co_return result;
}

// The owner is only compared, never dereferenced; it serves as an identity.
void ManualControlActor::setArmSequence(const void* owner, ArmSequence arm) {
  _armSequenceOwner = owner;
  _armSequence = std::move(arm);
}

void ManualControlActor::clearArmSequence(const void* owner) {
  // A former owner that clears late must not remove the sequence a newer owner has installed.
  if (owner != _armSequenceOwner) return;
  _armSequenceOwner = nullptr;
  _armSequence = nullptr;
}

void ManualControlActor::start() {
  // Already sending: one timer runs, and restarting would zero the pilot's sticks in
  // flight (the gamepad only reports changes), so a second start changes nothing.
  if (_started) return;
  _started = true;
  // A hold counted before the start is dropped; the next stick update in the pose begins a new
  // one.
  cancelHold();
  renewArmedStateSubscription();
  logInfo("ManualControlActor: Started sending control messages");
  _sendTimer = _clock.periodic(kSendPeriod, [this] { sendTick(); });
}

void ManualControlActor::stop() {
  if (!_started) return;
  _started = false;
  _sendTimer.reset();
  cancelHold();
  _armedSub.cancel();
  _state = DroneControlState();
  publish();
  logInfo("ManualControlActor: Stopped sending control messages");
}

void ManualControlActor::dispose() {
  // Before the stream closes, as stop() still publishes the zeroed sticks.
  stop();
  // Needed although stop() cancels too: stop() returns early when not started, yet detectGesture()
  // may have subscribed without a start.
  _armedSub.cancel();
  _stateStream.close();
}

void ManualControlActor::sendTick() {
  if (!_started) return;
  auto controller = liveController();
  if (!controller) return;  // "No active controller": nobody reads it
  controller->sendManualControl(_state.getControlValues());
  // Centred sticks are sent as well, but neither logged nor counted, so the log shows one in
  // kLogEvery of the deflected sends.
  if (!_state.allZero()) {
    if (_sendCounter % kLogEvery == 0) logDebug("Sent manual control: " + _state.toString());
    ++_sendCounter;
  }
}

// Yaw right with thrust down, roll left with pitch back: on the default gamepad axes, both sticks
// down and inward. A value exactly at the threshold is not in the pose.
bool ManualControlActor::inGesturePose(const DroneControlState& s) {
  return s.yaw() > kPoseThreshold && s.roll() < -kPoseThreshold && s.thrust() < -kPoseThreshold &&
         s.pitch() < -kPoseThreshold;
}

void ManualControlActor::cancelHold() { _holdTimer.reset(); }

void ManualControlActor::detectGesture(const StickUpdate& u) {
  // Covers updates before start() and a link that was not there when the subscription was last
  // tried.
  if (!_armedSub.active()) renewArmedStateSubscription();
  // Whether this update moved a stick out of its part of the pose, read from the stored
  // (clamped) value.
  const bool left = (u.roll && !(_state.roll() < -kPoseThreshold)) || (u.pitch && !(_state.pitch() < -kPoseThreshold)) ||
                    (u.yaw && !(_state.yaw() > kPoseThreshold)) || (u.thrust && !(_state.thrust() < -kPoseThreshold));
  // Judged by the sticks in this update and not by the whole state: stop() zeroes the state but
  // keeps _poseSpent, so sticks held through it and reported again one by one do not fire a second
  // time.
  if (left) _poseSpent = false;
  if (inGesturePose(_state)) {
    if (_poseSpent || _holdTimer) return;  // fired already, or counting since the pose was taken
    _holdTimer = _clock.singleShot(kHoldDuration, [this] { holdFired(); });
  } else {
    cancelHold();
  }
}

void ManualControlActor::renewArmedStateSubscription() {
  _armedSub.cancel();
  // Counts as disarmed until the new link reports, so the state of an earlier link is not carried
  // over.
  _armed = false;
  auto controller = liveController();
  if (!controller) return;
  _armedSub = controller->listenVehicleStatus(
      [this](const VehicleStatus& status) { _armed = status.flags.has(VehicleStatusFlags::armed); },
      [](const ErrorPtr& error) {
        logError("ManualControlActor: armed-state stream failed",
                 makeInternalError(error ? error->format() : std::string("unknown error")));
      });
}

void ManualControlActor::holdFired() {
  _holdTimer.reset();  // the clock allows dropping a timer inside its own call
  // Set before the checks below, so a hold that ends in one of their returns is used up too, and
  // the pilot must leave the pose before trying again.
  _poseSpent = true;
  if (_gestureBusy || !inGesturePose(_state)) return;
  auto active = _activeAircraft ? _activeAircraft() : std::nullopt;
  if (!active || !active->flights) return;
  bool disarm = _armed;
  // Only arming needs the sequence; a disarm goes through finishFlight() and works without one.
  if (!disarm && !_armSequence) {
    const ErrorPtr error = makeInternalError("no arm sequence: the flight screen is not up");
    logError("ManualControlActor: failed to send arm/disarm by stick hold", error);
    reportGestureFailure(false, error);
    return;
  }
  _gestureBusy = true;
  // The link's flight operations and the arm sequence are passed by value, so the coroutine keeps
  // its own even if the actor or the sequence's owner goes away meanwhile.
  runGesture(_life.token(), this, active->flights, disarm ? ArmSequence() : _armSequence, disarm);
}

Task<> ManualControlActor::runGesture(Lifetime::Token alive, ManualControlActor* self,
                                      std::shared_ptr<FlightOperations> flights, ArmSequence arm, bool disarm) {
  Status result;
  try {
    if (disarm) result = co_await flights->finishFlight();
    else result = co_await arm();
  } catch (const std::exception& e) {
    ErrorPtr error = makeInternalError(e.what());
    logError("ManualControlActor: arm/disarm hold callback failed", error);
    if (alive.expired()) co_return;
    self->_gestureBusy = false;
    self->reportGestureFailure(disarm, error);
    co_return;
  }
  if (alive.expired()) co_return;
  // Cleared on the failure path above as well; left set, it would make holdFired() ignore every
  // later hold.
  self->_gestureBusy = false;
  if (result.ok()) {
    logInfo(std::string("ManualControlActor: ") + (disarm ? "disarm" : "arm") + " sent by stick hold");
  } else {
    logError("ManualControlActor: failed to send arm/disarm by stick hold", result.error());
    self->reportGestureFailure(disarm, result.error());
  }
}

// A disarm failure is wrapped even when it is already a user error, with the original kept as its
// cause.
void ManualControlActor::reportGestureFailure(bool disarm, const ErrorPtr& error) const {
  if (!_reportFailure) return;
  // The arm sequence's refusal is already in the pilot's words (the ARM button's).
  if (!disarm && isUserError(error)) _reportFailure(error);
  else _reportFailure(makeUserError(disarm ? "Failed to disarm drone" : "Failed to arm drone", error));
}
