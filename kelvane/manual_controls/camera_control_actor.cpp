/*
 * Keeps yaw, pitch and zoom set points for a gimbal camera and sends them to the aircraft link
 * from a periodic timer. Moves arrive as direct calls or as stored rates, which the tick feeds
 * through the same calls, so both routes ask for manual mode. In the other direction, a gimbal
 * status reporting automatic mode overwrites the set points, while in manual mode the actor's own
 * values stand. Mode requests can finish after a stop or after the actor is gone, so they carry a
 * lifetime token and an epoch.
 */
#include "kelvane/manual_controls/camera_control_actor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/logger/logger.h"

CameraControlActor::CameraControlActor(CameraStateNotifier& cameraState, Clock& clock)
    : _cameraState(cameraState), _clock(clock) {}

// The timer and subscription callbacks capture a bare this, so they must end before the members
// go. stop() leaves _viewSub running, so it has to be cancelled here.
CameraControlActor::~CameraControlActor() {
  _tickTimer.reset();
  _gimbalSub.cancel();
  _videoSub.cancel();
  _viewSub.cancel();
}

double CameraControlActor::finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

double CameraControlActor::clampZoom(double zoom) {
  // std::clamp would hand a NaN straight back, because its comparisons with NaN are false.
  // Infinities need no such case: they land on the nearer limit.
  if (std::isnan(zoom)) return kMinZoom;
  return std::clamp(zoom, kMinZoom, kMaxZoom);
}

// Zoom divides the tangent of the half angle, not the angle itself: 63.7 degrees at zoom 2 gives
// about 34.5, not 31.85.
double CameraControlActor::fovZoom(double fovDeg, double zoom) {
  return 2 * std::atan(std::tan(fovDeg * std::numbers::pi / 180 / 2) / zoom) * 180 / std::numbers::pi;
}

// The clamp also keeps the cast in range: the largest result is 120 * 100 = 12000, which fits 16
// bits.
uint16_t CameraControlActor::encodeZoom(double zoom) { return uint16_t(std::round(clampZoom(zoom) * 100)); }

std::shared_ptr<VehicleLink> CameraControlActor::liveController() const {
  return (_controller && _controller->alive()) ? _controller : nullptr;
}

void CameraControlActor::start(std::shared_ptr<VehicleLink> controller) {
  if (_isRunning) stop();
  _isRunning = true;
  _controller = std::move(controller);
  // This listener survives stop(), so a restart must not add a second one.
  if (!_viewSub.active()) _viewSub = _cameraState.addListener([this] { copyFieldsOfView(); });
  if (_controller) {
    _gimbalSub = _controller->listenGimbalStatus([this](const GimbalCameraStatus& s) { onGimbalStatus(s); },
                                                 [](const ErrorPtr& e) { logError("CameraControl gimbal stream error", e); });
    _videoSub = _controller->listenVideoState([this](const VideoState& s) { onVideoState(s); },
                                              [](const ErrorPtr& e) { logError("CameraControl video state stream error", e); });
  }
  _tickTimer = _clock.periodic(kTickPeriod, [this] { tick(); });
}

void CameraControlActor::stop() {
  if (!_isRunning) return;
  _isRunning = false;
  _tickTimer.reset();
  _gimbalSub.cancel();
  _videoSub.cancel();
  _cameraMode.reset();
  _autoPending = false;
  _manualPending = false;
  ++_epoch;
  _yawDeg = 0;
  _pitchDeg = 0;
  _zoom = 1;
  _targetZoom = 1;
  _yawRate = 0;
  _pitchRate = 0;
  _zoomRate = 0;
  _flags = CameraControlFlags(0);
}

void CameraControlActor::copyFieldsOfView() {
  // An empty view state (no frame yet, or no picture size) has fields of view of 0; the
  // tick divides by them, so only usable angles replace the current ones.
  const CameraViewState& v = _cameraState.value();
  if (std::isfinite(v.fovHorizontal) && v.fovHorizontal > 0) _hfovDeg = v.fovHorizontal;
  if (std::isfinite(v.fovVertical) && v.fovVertical > 0) _vfovDeg = v.fovVertical;
}

void CameraControlActor::changeYaw(double degrees) {
  _yawDeg += finiteOr0(degrees);
  ensureManualMode();
}

void CameraControlActor::changePitch(double degrees) {
  ensureManualMode();
  _pitchDeg += finiteOr0(degrees);
}

void CameraControlActor::axisZoom(double x) {
  ensureManualMode();
  // The step is a ratio, so it feels the same at any zoom: x = 1 takes 10 to about 10.9 and 100 to
  // about 109.
  _zoom = clampZoom(_zoom * std::exp(kAxisZoomRate * (std::isnan(x) ? 0.0 : x)));
  // Moving the target along stops interpolateZoom() from easing back to an older target.
  _targetZoom = _zoom;
}

void CameraControlActor::zoomBy(double factor) {
  ensureManualMode();
  // Works from the target, not the zoom reached so far, so quick repeated calls add up: two calls
  // with 2 from zoom 1 aim at 4 even if the easing has barely begun.
  _targetZoom = clampZoom(_targetZoom * (std::isnan(factor) ? 1.0 : factor));
}

void CameraControlActor::interpolateZoom() {
  double d = _targetZoom - _zoom;
  // Each call covers 15% of the remaining gap: from 1 towards 2 the zoom goes 1.15, then 1.2775.
  // The snap ends an approach that would otherwise keep creeping, and a settled zoom lets
  // TurnScale reuse its result.
  if (std::fabs(d) >= kZoomSnap) _zoom = clampZoom(_zoom + kZoomEasing * d);
  else _zoom = _targetZoom;
}

void CameraControlActor::setLightMode(int mode) {
  // The three light flags exclude each other, so all are cleared before one is set. Other flags
  // keep their state.
  _flags.clear(CameraControlFlags::light_day).clear(CameraControlFlags::light_night).clear(CameraControlFlags::thermal);
  _flags.set(mode);
}

Task<> CameraControlActor::takePhoto() {
  auto controller = liveController();
  if (!controller) co_return;
  // The local shared pointer keeps the link alive across the wait, and no member is read
  // afterwards, so this needs no lifetime token.
  Status result = co_await controller->takePhoto();
  if (!result.ok()) logError("CameraControl: takePhoto error: " + result.error()->format());
}

void CameraControlActor::setAutoMode() {
  auto controller = liveController();
  if (!controller) return;
  if (_cameraMode == CameraMode::mode_auto || _autoPending) return;
  _autoPending = true;
  requestMode(_life.token(), this, controller, CameraMode::mode_auto, _epoch);
}

void CameraControlActor::ensureManualMode() {
  // A successful manual request does not set _cameraMode; that waits for a gimbal status. Until
  // one reports manual, a later move can send another request once this one has finished.
  if (_cameraMode == CameraMode::manual || _manualPending) return;
  auto controller = liveController();
  if (!controller) return;
  _manualPending = true;
  requestMode(_life.token(), this, controller, CameraMode::manual, _epoch);
}

Task<> CameraControlActor::requestMode(Lifetime::Token alive, CameraControlActor* self,
                                       std::shared_ptr<VehicleLink> controller, CameraMode mode, uint64_t epoch) {
  Status result = co_await controller->setCameraMode(mode);
  // self may dangle after the wait, so the token is tested before anything is read through it.
  // This is why the function is static and takes its state as parameters.
  if (alive.expired()) co_return;
  bool current = self->_epoch == epoch;
  if (mode == CameraMode::mode_auto) {
    if (current) self->_autoPending = false;
    if (result.ok()) {
      if (current) self->_cameraMode = CameraMode::mode_auto;
    } else {
      logError("CameraControlActor: setAutoCameraMode failed: " + result.error()->toString());
    }
  } else {
    if (current) self->_manualPending = false;
    if (!result.ok()) logError("CameraControlActor: setManualCameraMode failed: " + result.error()->toString());
  }
}

double CameraControlActor::TurnScale::at(double fovDeg, double zoom) {
  // The exact comparison is intended, as any change must recompute. The stored angle starts at 0,
  // which no usable field of view equals, so the first call always computes.
  if (fovDeg != _fovDeg || zoom != _zoom) {
    _fovDeg = fovDeg;
    _zoom = zoom;
    _scale = fovZoom(fovDeg, zoom) / fovDeg;
  }
  return _scale;
}

void CameraControlActor::tick() {
  // Only start() replaces the controller, and nothing below calls it (a mode request that
  // completes at once only clears its mark), so the tick borrows the actor's reference.
  if (!_controller || !_controller->alive()) return;
  VehicleLink& controller = *_controller;
  // Rates are degrees per tick at zoom 1, not per second. At zoom 2 a horizontal rate of 1 turns
  // about 0.54 degrees, so the picture moves at a similar pace at any zoom. Both turns use the
  // zoom from before this tick's zoom step.
  if (_yawRate != 0) changeYaw(_yawRate * _yawScale.at(_hfovDeg, _zoom));
  if (_pitchRate != 0) changePitch(_pitchRate * _pitchScale.at(_vfovDeg, _zoom));
  if (_zoomRate != 0) axisZoom(_zoomRate);
  interpolateZoom();
  controller.sendCameraManualControl(_yawDeg * std::numbers::pi / 180, _pitchDeg * std::numbers::pi / 180,
                                     encodeZoom(_zoom), _flags);
}

void CameraControlActor::onGimbalStatus(const GimbalCameraStatus& status) {
  _cameraMode = status.camera_mode;
  if (status.camera_mode == CameraMode::mode_auto) {
    // Clearing the rates keeps the next tick from moving the gimbal and so asking for manual mode
    // again.
    _yawRate = 0;
    _pitchRate = 0;
    _zoomRate = 0;
    // A status with zoom 0 (not reported) must not put the zoom below 1.
    _zoom = clampZoom(status.zoom / 100.0);
    _targetZoom = _zoom;
    _yawDeg = 0;
    _pitchDeg = 0;
  }
}

void CameraControlActor::onVideoState(const VideoState& state) {
  // An empty list keeps the last known scale.
  if (state.camera_states.empty()) return;
  _degPerPx = state.camera_states.front().deg_per_px;
}
