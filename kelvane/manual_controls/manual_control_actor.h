#pragma once
// ManualControlActor: the four stick values of manual flight, sent to the active
// aircraft as VehicleManualControl every 50 ms while started (the service manager starts
// it when the aircraft reports armed and stops it when it reports disarmed). The on-screen
// sticks, the keyboard and the gamepad control set the values.
//
// Stick gesture: all four sticks held in the corner pose (yaw > 8000, roll, pitch and
// thrust < -8000) for 500 ms arms the aircraft, or disarms it at once when the last
// VehicleStatus said armed. It arms as the ARM button does, by the station's arm sequence
// (setArmSequence): the fences the pilot's flight rules ask for are loaded and uploaded
// first, a refusal is the ARM button's (its text shown), and the flight row records the
// fences loaded. Without an arm sequence the gesture arms nothing: it is never a way round
// the pilot's fence rule.
// One hold triggers once; the pose must be left before another hold can begin. Leaving it
// means a source setting one of the four sticks out of its pose range (a key released, a
// stick let go), or a source letting go of every stick it held (resetControls: the
// keyboard losing the window's focus forgets its keys, whose releases then happen
// elsewhere), so that the next full pose taken is a new hold. A start or a stop keeps or
// zeroes the values while the sources still hold what they held and re-apply it (the next
// key repeat, a stick's jitter): neither lets the same held pose fire again, or arming
// would start the actor and the second hold disarm, and the disarm would stop it and the
// next repeat arm again. The gesture works also while the actor is stopped. A gesture
// whose arm or disarm fails is reported to the pilot (the arm sequence's own refusal, or
// "Failed to disarm drone" with the error as cause), not only logged: the pilot holding
// the sticks has no other sign that nothing happened.
//
// Event loop only. The clock must outlive the actor.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "common/async/stream.h"
#include "kelvane/manual_controls/drone_control_state.h"
#include "common/time/monotonic_clock.h"
#include "kelvane/manual_controls/vehicle_link.h"

// One key binding of the keyboard control.
struct KeyConfig {
  std::string axis;  // "roll", "pitch", "yaw" or "thrust"
  double value = 0;  // stick value while the key is held
  std::string modifier = "shift";
  double modifierValue = 0;  // stick value while held together with the modifier
  bool operator==(const KeyConfig&) const = default;
};

// The sticks an updateControl call sets; the others stay.
struct StickUpdate {
  std::optional<double> roll = std::nullopt;
  std::optional<double> pitch = std::nullopt;
  std::optional<double> yaw = std::nullopt;
  std::optional<double> thrust = std::nullopt;
};

class ManualControlActor {
 public:
  static constexpr Millis kSendPeriod{50};
  static constexpr Millis kHoldDuration{500};
  static constexpr double kPoseThreshold = 8000;
  static constexpr int kLogEvery = 40;

  // Takes each user error the pilot is to see (a failed gesture arm or disarm).
  using FailureReporter = std::function<void(const ErrorPtr&)>;
  // Arms the active aircraft as the station's ARM button does; yields none, or the error
  // to show the pilot (a UserError in the pilot's words: "Failed to load geofences before
  // arming", with its reason, and the like). It reports nothing itself.
  using ArmSequence = std::function<Task<Status>()>;

  ManualControlActor(ActiveAircraftSource activeAircraft, Clock& clock,
                     FailureReporter reportFailure = {});
  ~ManualControlActor();
  ManualControlActor(const ManualControlActor&) = delete;
  ManualControlActor& operator=(const ManualControlActor&) = delete;

  // Values already scaled to ±10000 (clamped here); then runs the gesture detector.
  void updateControl(StickUpdate update);
  // All four to 0 and a running (not yet fired) gesture hold cancelled: the caller has let
  // go of every stick it held, and the next full pose is a new hold.
  void resetControls();
  // The keyboard's way of setting one stick (pressed: value or modifierValue; released: 0).
  void applyKeyConfig(const KeyConfig& config, bool shiftHeld, bool pressed);
  // DroneController.setMode of the active aircraft; "No controller set" without one.
  Task<Status> setMode(ControlMode mode);
  // The gesture's arm from now on, set by its owner (the flight screen's controls, which
  // own the ARM button's sequence); clearArmSequence forgets it only if that owner's is the
  // one set. A gesture already arming goes on with the sequence it took.
  void setArmSequence(const void* owner, ArmSequence arm);
  void clearArmSequence(const void* owner);

  // A start of a started actor changes nothing (one send timer, the sticks kept).
  void start();
  void stop();
  void dispose();

  const DroneControlState& state() const { return _state; }
  // Every change of the values (the same state each time).
  BroadcastStream<DroneControlState>& stateStream() { return _stateStream; }
  bool started() const { return _started; }
  bool armed() const { return _armed; }
  bool holdRunning() const { return bool(_holdTimer); }
  bool hasArmedStateSubscription() const { return _armedSub.active(); }

  static bool inGesturePose(const DroneControlState& s);

 private:
  void publish() { _stateStream.add(_state); }
  void sendTick();
  void detectGesture(const StickUpdate& update);
  void cancelHold();
  void renewArmedStateSubscription();
  void holdFired();
  std::shared_ptr<VehicleLink> liveController() const;
  static Task<> runGesture(Lifetime::Token alive, ManualControlActor* self, std::shared_ptr<FlightOperations> flights,
                           ArmSequence arm, bool disarm);

  void reportGestureFailure(bool disarm, const ErrorPtr& error) const;

  ActiveAircraftSource _activeAircraft;
  Clock& _clock;
  FailureReporter _reportFailure;
  ArmSequence _armSequence;
  const void* _armSequenceOwner = nullptr;
  DroneControlState _state;
  BroadcastStream<DroneControlState> _stateStream;
  Timer _sendTimer;
  Timer _holdTimer;
  Subscription _armedSub;
  bool _started = false;
  // A hold has fired for the pose the sources hold now; cleared when a source sets a stick
  // out of its pose range or lets go of every stick (resetControls).
  bool _poseSpent = false;
  bool _gestureBusy = false;
  bool _armed = false;
  int64_t _sendCounter = 0;
  Lifetime _life;
};
