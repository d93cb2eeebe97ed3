/*
 * Turns gamepad events into calls on two actors: flight axes become stick updates for the manual
 * control actor, while camera axes and buttons set rates or start actions. After start(), events
 * pass through handleEvent to handleAxis or handleButton. Two stores tie the methods together: the
 * last raw value of each axis, and a cache of the scaled flight positions. The cache keeps
 * following the axes in camera mode, while shared sticks are sent as 0, so the true positions can
 * go out when the button is released.
 */
#include "kelvane/manual_controls/gamepad_control_service.h"

#include <cmath>

#include "common/logger/logger.h"

GamepadControlService::GamepadControlService(CameraControlActor& camera, ManualControlActor& manual)
    : _camera(camera), _manual(manual) {}

// The stream's handler captures this, so the subscription must end with the object. The actors are
// not put to rest here; stop() does that.
GamepadControlService::~GamepadControlService() { _sub.cancel(); }

void GamepadControlService::start(BroadcastStream<GamepadEvent>& events) {
  // Started again: only the stream is replaced (one subscription); the sticks and the
  // held camera-mode button stay as they are.
  bool wasEnabled = _enabled;
  _enabled = true;
  _sub = events.listen([this](const GamepadEvent& e) {
    try {
      // An exception costs this one event and is logged, instead of travelling into the stream
      // that delivers it.
      handleEvent(e);
    } catch (const std::exception& ex) {
      logError("GamepadControl: Error processing event", std::string(ex.what()));
    }
  });
  if (!wasEnabled) logInfo("GamepadControl: Enabled");
}

// Forgets all stored positions and puts both actors to rest. A stick held through stop() counts as
// centred after the next start() until its axis sends another event.
void GamepadControlService::stop() {
  if (!_enabled) return;
  _enabled = false;
  _sub.cancel();
  _yaw = _thrust = _roll = _pitch = 0;
  _cameraModeHeld = false;
  _axisValues.clear();
  _camera.setYawRate(0);
  _camera.setPitchRate(0);
  _camera.setZoomRate(0);
  _manual.resetControls();
  logInfo("GamepadControl: Disabled");
}

// Subtracting the dead zone before scaling makes the output grow from 0 at its edge instead of
// jumping. For example 0.56 gives 0.44 / 0.88 * 10000 = 5000, and -1 gives -10000.
double GamepadControlService::mapAxisToControl(double v) {
  if (!std::isfinite(v)) return 0;
  if (std::fabs(v) < kDeadZone) return 0;
  return std::copysign((std::fabs(v) - kDeadZone) / (1 - kDeadZone) * 10000, v);
}

// An axis not seen yet gives rate 0. The rescale is the flight one with the sensitivity as full
// scale: 0.56 at sensitivity 2 gives 0.5 * 2 = 1.
double GamepadControlService::mapAxisToCameraRate(std::optional<double> stored, bool inverted, double sensitivity) {
  if (!stored || !std::isfinite(*stored)) return 0;
  double v = inverted ? -*stored : *stored;
  if (std::fabs(v) <= kDeadZone) return 0;
  return std::copysign((std::fabs(v) - kDeadZone) / (1 - kDeadZone) * sensitivity, v);
}

void GamepadControlService::handleEvent(const GamepadEvent& event) {
  if (!_enabled) return;
  if (event.type == GamepadEventType::axis) {
    if (event.axisId) handleAxis(*event.axisId, event.value);
  } else {
    // Exactly 1.0 is a press; every other value counts as a release.
    if (event.key) handleButton(event.source, *event.key, event.value == 1.0);
  }
}

// The order decides when one axis is mapped to two sticks: with the same axis on yaw and roll, its
// events move yaw.
std::optional<GamepadControlService::Stick> GamepadControlService::flightStickOf(int a) const {
  if (mapping.gamepadAxisYaw == a) return Stick::yaw;
  if (mapping.gamepadAxisThrust == a) return Stick::thrust;
  if (mapping.gamepadAxisRoll == a) return Stick::roll;
  if (mapping.gamepadAxisPitch == a) return Stick::pitch;
  return std::nullopt;
}

bool GamepadControlService::invertedOf(Stick s) const {
  switch (s) {
    case Stick::yaw: return mapping.gamepadInvertYaw;
    case Stick::thrust: return mapping.gamepadInvertThrust;
    case Stick::roll: return mapping.gamepadInvertRoll;
    case Stick::pitch: return mapping.gamepadInvertPitch;
  }
  return false;
}

double& GamepadControlService::cacheOf(Stick s) {
  switch (s) {
    case Stick::yaw: return _yaw;
    case Stick::thrust: return _thrust;
    case Stick::roll: return _roll;
    case Stick::pitch: break;
  }
  // Pitch is returned after the switch so that every path yields a reference.
  return _pitch;
}

void GamepadControlService::setIn(StickUpdate& u, Stick s, double value) {
  switch (s) {
    case Stick::yaw: u.yaw = value; break;
    case Stick::thrust: u.thrust = value; break;
    case Stick::roll: u.roll = value; break;
    case Stick::pitch: u.pitch = value; break;
  }
}

void GamepadControlService::updateStick(Stick s, double value) {
  StickUpdate u;
  setIn(u, s, value);
  _manual.updateControl(u);
}

std::optional<double> GamepadControlService::storedAxis(int axisId) const {
  auto it = _axisValues.find(axisId);
  if (it == _axisValues.end()) return std::nullopt;
  return it->second;
}

void GamepadControlService::handleAxis(int a, double v) {
  if (!std::isfinite(v)) v = 0;  // a non-number never becomes a stick value or a rate
  // The raw value is stored before inversion and scaling, and also for axes mapped to nothing,
  // because setMapping and takeCameraAxes work it out anew under whatever mapping is then in
  // force.
  _axisValues[a] = v;
  const double sensitivity = mapping.cameraSensitivity;
  if (_cameraModeHeld) {
    auto cameraRate = [&](bool inverted) {
      double w = inverted ? -v : v;
      return (w != 0 && std::fabs(w) > kDeadZone) ? w * sensitivity : 0.0;
    };
    bool pan = mapping.gamepadAxisCameraPan >= 0 && mapping.gamepadAxisCameraPan == a;
    // Ids below 0 never match, and pan wins when both camera functions are on the same axis.
    bool tilt = !pan && mapping.gamepadAxisCameraTilt >= 0 && mapping.gamepadAxisCameraTilt == a;
    if (pan || tilt) {
      if (pan) _camera.setYawRate(cameraRate(mapping.gamepadInvertCameraPan));
      else _camera.setPitchRate(cameraRate(mapping.gamepadInvertCameraTilt));
      // Keep the flight stick's position known for the release of the button.
      if (auto stick = flightStickOf(a)) cacheOf(*stick) = mapAxisToControl(invertedOf(*stick) ? -v : v);
      // A shared axis stops here: its flight position is cached but not sent while the button is
      // held.
      return;
    }
  }
  // Camera mode reaches this point too, for axes that do not steer the gimbal, so those sticks
  // keep flying.
  auto stick = flightStickOf(a);
  if (!stick) return;
  double value = mapAxisToControl(invertedOf(*stick) ? -v : v);
  double& cached = cacheOf(*stick);
  // Comparing scaled values keeps movement inside the dead zone quiet: 0.05 followed by 0.08 is 0
  // both times and sends nothing.
  if (value != cached) {
    cached = value;
    updateStick(*stick, value);
  }
}

int GamepadControlService::axisOf(Stick s) const {
  switch (s) {
    case Stick::yaw: return mapping.gamepadAxisYaw;
    case Stick::thrust: return mapping.gamepadAxisThrust;
    case Stick::roll: return mapping.gamepadAxisRoll;
    case Stick::pitch: break;
  }
  return mapping.gamepadAxisPitch;
}

// The tests for ids below 0 matter: by equality alone, a stick and a camera function that both
// have -1 would count as shared.
bool GamepadControlService::sharedWithCamera(int axis) const {
  return axis >= 0 && ((mapping.gamepadAxisCameraPan >= 0 && axis == mapping.gamepadAxisCameraPan) ||
                       (mapping.gamepadAxisCameraTilt >= 0 && axis == mapping.gamepadAxisCameraTilt));
}

// Only the sent values become 0. The cache is left alone, because handleButton sends it again at
// the release.
void GamepadControlService::zeroOverriddenSticks() {
  StickUpdate u;
  if (sharedWithCamera(mapping.gamepadAxisYaw)) u.yaw = 0;
  if (sharedWithCamera(mapping.gamepadAxisThrust)) u.thrust = 0;
  if (sharedWithCamera(mapping.gamepadAxisRoll)) u.roll = 0;
  if (sharedWithCamera(mapping.gamepadAxisPitch)) u.pitch = 0;
  // This asks whether a field was set, not whether it is nonzero, so an update that only puts a
  // stick to 0 is still sent.
  if (u.yaw || u.thrust || u.roll || u.pitch) _manual.updateControl(u);
}

void GamepadControlService::setMapping(const ControlsMapping& next) {
  mapping = next;
  // While disabled there is no position to carry over: the stored axes are empty and the cache is
  // 0.
  if (!_enabled) return;
  StickUpdate u;
  for (Stick s : {Stick::yaw, Stick::thrust, Stick::roll, Stick::pitch}) {
    const std::optional<double> raw = storedAxis(axisOf(s));
    // If yaw was held at 10000 and moves to an axis not seen yet, raw is empty, value is 0, and
    // yaw goes out as 0.
    const double value = raw ? mapAxisToControl(invertedOf(s) ? -*raw : *raw) : 0;
    double& cached = cacheOf(s);
    if (value == cached) continue;
    cached = value;
    // While the camera-mode button is held, a stick on a shared axis stays at 0 and takes
    // its place at the button's release.
    if (_cameraModeHeld && sharedWithCamera(axisOf(s))) continue;
    setIn(u, s, value);
  }
  if (u.yaw || u.thrust || u.roll || u.pitch) _manual.updateControl(u);
  // A stick whose axis has just become shared still stands at its last sent value; this puts it to
  // 0 and takes the gimbal rates from the newly mapped axes.
  if (_cameraModeHeld) takeCameraAxes();
}

void GamepadControlService::takeCameraAxes() {
  zeroOverriddenSticks();
  _camera.setYawRate(mapAxisToCameraRate(storedAxis(mapping.gamepadAxisCameraPan), mapping.gamepadInvertCameraPan,
                                         mapping.cameraSensitivity));
  _camera.setPitchRate(mapAxisToCameraRate(storedAxis(mapping.gamepadAxisCameraTilt), mapping.gamepadInvertCameraTilt,
                                           mapping.cameraSensitivity));
}

void GamepadControlService::setMode(ControlMode mode) {
  // The lambda captures nothing on purpose: parameters are copied into the coroutine frame, while
  // captures would live in run, which is destroyed when setMode returns even if the coroutine is
  // still waiting.
  auto run = [](ManualControlActor* manual, ControlMode m) -> Task<> {
    Status result = co_await manual->setMode(m);
    if (!result.ok())
      logError("GamepadControl: failed to set mode " + toString(m) + ": " + result.error()->toString());
  };
  // Nobody waits for the result, so a failed mode change shows up only in the log.
  run(&_manual, mode);
}

void GamepadControlService::handleButton(ButtonSource source, int64_t k, bool pressed) {
  auto matches = [this, source, k](const ButtonBinding& button) { return mapping.inForce(button).matches(source, k); };
  if (matches(mapping.gamepadButtonCameraMode)) {
    bool wasHeld = _cameraModeHeld;
    _cameraModeHeld = pressed;
    if (pressed) {
      // A second press without a release between them does not take the axes again.
      if (!wasHeld) takeCameraAxes();
      return;
    }
    _camera.setYawRate(0);
    _camera.setPitchRate(0);
    // Sends all four cached positions. A yaw stick at 0.56 on the pan axis was held at 0 and now
    // goes out as 5000, without needing to move.
    _manual.updateControl({.roll = _roll, .pitch = _pitch, .yaw = _yaw, .thrust = _thrust});
    return;
  }
  if (matches(mapping.gamepadButtonCameraAuto)) {
    // The release acts on nothing but still returns, so it cannot fall through to a later rule
    // bound to the same button.
    if (pressed) _camera.setAutoMode();
    return;
  }
  if (matches(mapping.gamepadButtonZoomIn)) {
    // The rate stands from press to release; releasing either zoom button sets it to 0.
    _camera.setZoomRate(pressed ? kZoomButtonRate : 0);
    return;
  }
  if (matches(mapping.gamepadButtonZoomOut)) {
    _camera.setZoomRate(pressed ? -kZoomButtonRate : 0);
    return;
  }
  if (matches(mapping.gamepadButtonTakePhoto)) {
    if (pressed) _camera.takePhoto();
    return;
  }
  if (matches(mapping.gamepadButtonManualPosition)) {
    if (pressed) setMode(ControlMode::manual_position);
    return;
  }
  if (matches(mapping.gamepadButtonManualAltitude)) {
    if (pressed) setMode(ControlMode::manual_altitude);
    return;
  }
  if (matches(mapping.gamepadButtonManualAttitude)) {
    if (pressed) setMode(ControlMode::manual_attitude);
  }
}
