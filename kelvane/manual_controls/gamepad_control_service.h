#pragma once
// GamepadControlService: gamepad events (and keys taken as buttons) become stick values,
// gimbal rates and mode actions, as the controls mapping says. Flight axes go through a
// dead zone of 0.12 and a rescale to ±10000; while the camera-mode button is held the
// camera pan and tilt axes steer the gimbal instead (the flight sticks they share are held
// at 0 and restored on release); buttons zoom, take a photo, select the automatic camera
// mode and switch the manual flight modes (first matching rule wins). A button binding
// matches only events of its own source: a key never acts as a gamepad's button of the
// same number, nor a gamepad's button as a key. A binding of both sources (a letter a to
// n and the gamepad's button of its number) takes the key and the button, except a
// letter that is one of the mapping's stick keys, which only flies its stick.
//
// `mapping` is read at every event, so a new mapping applies to the next event. A mapping
// changed while sticks are held goes through setMapping, which moves each stick to where
// the axis now mapped to it stands.
// Event loop only; the actors and the event stream must outlive the service (or stop()).

#include <map>

#include "common/async/stream.h"
#include "kelvane/manual_controls/camera_control_actor.h"
#include "kelvane/storage/entities/controls_mapping.h"
#include "kelvane/manual_controls/gamepad_event.h"
#include "kelvane/manual_controls/manual_control_actor.h"

class GamepadControlService {
 public:
  static constexpr double kDeadZone = 0.12;
  static constexpr double kZoomButtonRate = 0.5;

  GamepadControlService(CameraControlActor& camera, ManualControlActor& manual);
  ~GamepadControlService();
  GamepadControlService(const GamepadControlService&) = delete;
  GamepadControlService& operator=(const GamepadControlService&) = delete;

  // start while enabled only moves the one subscription to the given stream.
  void start(BroadcastStream<GamepadEvent>& events);
  void stop();
  bool enabled() const { return _enabled; }

  ControlsMapping mapping = ControlsMapping::defaults();
  // Takes the mapping; while enabled, each flight stick takes the position of the axis now
  // mapped to it (at rest when that axis has not been seen), and while the camera-mode
  // button is held the gimbal rates are taken anew as at its press. A stick held through
  // the change is so never left at the value of an axis that no longer drives it, whose
  // release would not reach it.
  void setMapping(const ControlsMapping& next);

  void handleEvent(const GamepadEvent& event);

  // Flight dead zone and rescale (no clamp; the actor clamps). Non-finite counts as 0.
  static double mapAxisToControl(double v);
  // Camera rate at a camera-mode press from a stored raw value.
  static double mapAxisToCameraRate(std::optional<double> stored, bool inverted, double sensitivity);

 private:
  enum class Stick { yaw, thrust, roll, pitch };
  void handleAxis(int axisId, double value);
  void handleButton(ButtonSource source, int64_t key, bool pressed);
  std::optional<Stick> flightStickOf(int axisId) const;
  bool invertedOf(Stick stick) const;
  int axisOf(Stick stick) const;
  bool sharedWithCamera(int axisId) const;
  double& cacheOf(Stick stick);
  static void setIn(StickUpdate& update, Stick stick, double value);
  void updateStick(Stick stick, double value);
  void zeroOverriddenSticks();
  // The camera-mode button takes the shared axes: their sticks at 0, the gimbal on them.
  void takeCameraAxes();
  void setMode(ControlMode mode);
  std::optional<double> storedAxis(int axisId) const;

  CameraControlActor& _camera;
  ManualControlActor& _manual;
  Subscription _sub;
  bool _enabled = false;
  double _yaw = 0, _thrust = 0, _roll = 0, _pitch = 0;  // flight cache
  bool _cameraModeHeld = false;
  std::map<int, double> _axisValues;  // last raw value by axis id
};
