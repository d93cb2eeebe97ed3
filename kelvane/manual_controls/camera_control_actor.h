#pragma once
// CameraControlActor: the gimbal camera's set points (yaw and pitch in degrees, zoom from
// 1 to 120) and control flags, sent to the aircraft as CameraManualControl every 50 ms
// while started. Each tick first turns the gimbal and the zoom by the rates that the
// gamepad control sets (scaled by the zoomed field of view) and eases the zoom towards its
// target. Every manual move first asks the aircraft for the manual camera mode (one
// request in flight at a time).
//
// The controller is a guarded reference (VehicleLink): it stays set after stop(), but a
// disposed controller counts as none, so photos and mode requests never reach it. Values
// that are not finite numbers never reach the message: a non-finite move, rate or zoom
// step counts as 0, and the zoom always stays within 1..120.
//
// Event loop only. The camera state holder and the clock must outlive the actor.

#include <memory>
#include <optional>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "common/async/stream.h"
#include "kelvane/video_gate/camera_state.h"
#include "common/time/monotonic_clock.h"
#include "kelvane/manual_controls/vehicle_link.h"

class CameraControlActor {
 public:
  static constexpr Millis kTickPeriod{50};
  static constexpr double kMinZoom = 1;
  static constexpr double kMaxZoom = 120;
  static constexpr double kDefaultHfovDeg = 63.7;
  static constexpr double kDefaultVfovDeg = 38.5;
  static constexpr double kAxisZoomRate = 0.086;
  static constexpr double kZoomEasing = 0.15;
  static constexpr double kZoomSnap = 0.001;

  explicit CameraControlActor(CameraStateNotifier& cameraState, Clock& clock);
  ~CameraControlActor();
  CameraControlActor(const CameraControlActor&) = delete;
  CameraControlActor& operator=(const CameraControlActor&) = delete;

  // start while running stops first, then takes the new controller.
  void start(std::shared_ptr<VehicleLink> controller);
  void stop();

  void changeYaw(double degrees);
  void changePitch(double degrees);
  void axisZoom(double x);       // immediate: zoom × e^(0.086 x)
  void zoomBy(double factor);    // eased: target × factor
  void interpolateZoom();
  void setLightMode(int mode);   // 1 day, 2 night, 3 thermal
  Task<> takePhoto();
  void setAutoMode();

  // Field of view at the zoom, in degrees.
  static double fovZoom(double fovDeg, double zoom);
  static double clampZoom(double zoom);

  // Rates set by the gamepad control; non-finite counts as 0.
  void setYawRate(double r) { _yawRate = finiteOr0(r); }
  void setPitchRate(double r) { _pitchRate = finiteOr0(r); }
  void setZoomRate(double r) { _zoomRate = finiteOr0(r); }

  double hfovDeg() const { return _hfovDeg; }
  double vfovDeg() const { return _vfovDeg; }
  double yawDeg() const { return _yawDeg; }
  double pitchDeg() const { return _pitchDeg; }
  double zoom() const { return _zoom; }
  double targetZoom() const { return _targetZoom; }
  double degPerPx() const { return _degPerPx; }
  double yawRate() const { return _yawRate; }
  double pitchRate() const { return _pitchRate; }
  double zoomRate() const { return _zoomRate; }
  bool isRunning() const { return _isRunning; }
  CameraControlFlags flags() const { return _flags; }
  std::optional<CameraMode> cameraMode() const { return _cameraMode; }

  // zoom × 100, rounded half away from zero.
  static uint16_t encodeZoom(double zoom);

 private:
  static double finiteOr0(double v);
  std::shared_ptr<VehicleLink> liveController() const;
  void ensureManualMode();
  void tick();
  void onGimbalStatus(const GimbalCameraStatus& status);
  void onVideoState(const VideoState& state);
  void copyFieldsOfView();
  static Task<> requestMode(Lifetime::Token alive, CameraControlActor* self, std::shared_ptr<VehicleLink> controller,
                            CameraMode mode, uint64_t epoch);

  // fovZoom(fov, zoom) / fov, worked out again only when the field of view or the zoom
  // changes: a gimbal turned at a steady zoom costs no trigonometry a tick.
  class TurnScale {
   public:
    double at(double fovDeg, double zoom);

   private:
    double _fovDeg = 0;
    double _zoom = 0;
    double _scale = 0;
  };

  CameraStateNotifier& _cameraState;
  Clock& _clock;
  double _hfovDeg = kDefaultHfovDeg;
  double _vfovDeg = kDefaultVfovDeg;
  double _yawDeg = 0;
  double _pitchDeg = 0;
  double _zoom = 1;
  double _targetZoom = 1;
  double _degPerPx = 0;
  double _yawRate = 0;
  double _pitchRate = 0;
  double _zoomRate = 0;
  bool _isRunning = false;
  CameraControlFlags _flags;
  std::optional<CameraMode> _cameraMode;
  bool _autoPending = false;
  bool _manualPending = false;
  uint64_t _epoch = 0;  // bumped by stop: completions of older requests leave the marks alone
  std::shared_ptr<VehicleLink> _controller;
  Subscription _viewSub;
  Subscription _gimbalSub;
  Subscription _videoSub;
  TurnScale _yawScale;
  TurnScale _pitchScale;
  Timer _tickTimer;
  Lifetime _life;
};
