#pragma once
// FlightControls: the state of the flight screen's controls, reached from QML as
// `Station.flight.controls`: the flight buttons (which show, what a press does), the two
// on-screen sticks, the camera buttons, and the inputs the video view's gesture area and
// horizon read. The decisions are flightcontrols:: rules (flight_controls_rules.h); this
// object applies them to the station's actors and holders at the moment of a press.
//
// Every input may be null (a shell without the station, or after release()): a missing
// holder reads as "none" (not armed, mode none, no aircraft, no position), a press then
// reports "No drone registered" where the rules say so, and the sticks and the camera
// write nowhere. The inputs must outlive this object or its release(), which the flight
// screen calls before the station's holders go: the sticks are centred (a (0, 0) control
// is sent), and nothing is read or written afterwards.
//
// Presses start asynchronous sequences that are not serialised; each checks after every
// await that this object is still there and not released. The manual-control actor's stick
// gesture arms by the ARM button's own sequence, which this object hands it while it lives
// (until release()). Event loop only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "common/async/completer.h"
#include "kelvane/app/flight/controls/flight_controls_rules.h"
#include "common/time/monotonic_clock.h"

class ActiveDroneManagerProvider;
class BoolSelection;
class CameraControlActor;
class CameraTargetService;
class FlagNotifierProvider;
class FlightRulesValue;
class GeoFenceSyncService;
class GimbalCameraStatusProvider;
class ManualControlActor;
class PlayerVideoController;
class UserReporter;
class VehiclePositionDataProvider;
class VehicleStatusProvider;
class StateHolder;

struct FlightControlsInputs {
  ActiveDroneManagerProvider* activeDroneManager = nullptr;
  BoolSelection* armed = nullptr;
  VehicleStatusProvider* vehicleStatus = nullptr;
  GimbalCameraStatusProvider* gimbalStatus = nullptr;
  VehiclePositionDataProvider* positionData = nullptr;
  FlagNotifierProvider* gotoMode = nullptr;
  FlightRulesValue* flightRules = nullptr;
  GeoFenceSyncService* geoFenceSync = nullptr;
  ManualControlActor* manualControl = nullptr;
  CameraControlActor* cameraControl = nullptr;
  CameraTargetService* cameraTarget = nullptr;
  PlayerVideoController* video = nullptr;
  UserReporter* reporter = nullptr;
  Clock* clock = nullptr;
};

class FlightControls;

// One on-screen stick: the knob offset of the current drag, written straight into the
// manual-control actor (yaw and thrust for the left stick, roll and pitch for the right)
// on every move. release() centres the knob and sends (0, 0) at once; the stick's view
// calls it when the drag ends, is cancelled or loses its grab, and when the view goes
// while a drag runs, so the aircraft never keeps flying on a vanished stick.
class StickControl : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The sticks come with the flight screen's controls.")
  Q_PROPERTY(double size READ size CONSTANT)
  Q_PROPERTY(double outerRadius READ outerRadius CONSTANT)
  Q_PROPERTY(double knobRadius READ knobRadius CONSTANT)
  Q_PROPERTY(double knobX READ knobX NOTIFY knobChanged)
  Q_PROPERTY(double knobY READ knobY NOTIFY knobChanged)

 public:
  enum class Axis { leftStick, rightStick };
  StickControl(Axis axis, ManualControlActor* actor, QObject* parent = nullptr);

  double size() const { return _geometry.size; }
  double outerRadius() const { return _geometry.outerRadius(); }
  double knobRadius() const { return _geometry.knobRadius(); }
  // The knob offset from the centre (screen axes).
  double knobX() const { return _offset.dx; }
  double knobY() const { return _offset.dy; }

  // A drag moved to (x, y) in the stick's square.
  Q_INVOKABLE void move(double x, double y);
  // The drag ended, was cancelled or its view went: centre and send (0, 0).
  Q_INVOKABLE void release();

  // No actor from now on (after a last release()).
  void detach();

 signals:
  void knobChanged();

 private:
  void send();

  Axis _axis;
  ManualControlActor* _actor;
  flightcontrols::StickGeometry _geometry;
  flightcontrols::StickOffset _offset;
};

class FlightControls : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The flight controls come with the station window.")

  // The flight buttons shown, in the column's order (GOTO only while the screen says so).
  Q_PROPERTY(bool armButton READ armButton NOTIFY changed)
  Q_PROPERTY(bool gotoButton READ gotoButton NOTIFY changed)
  Q_PROPERTY(bool positionButton READ positionButton NOTIFY changed)
  Q_PROPERTY(bool followButton READ followButton NOTIFY changed)
  Q_PROPERTY(bool landButton READ landButton NOTIFY changed)
  Q_PROPERTY(bool rthButton READ rthButton NOTIFY changed)
  // Whether the map shows its GOTO button: the screen sets it while the map is main.
  Q_PROPERTY(bool showGoto READ showGoto WRITE setShowGoto NOTIFY changed)
  Q_PROPERTY(bool gotoActive READ gotoActive NOTIFY changed)
  Q_PROPERTY(CamMode camMode READ camMode NOTIFY changed)
  Q_PROPERTY(StickControl* leftStick READ leftStick CONSTANT)
  Q_PROPERTY(StickControl* rightStick READ rightStick CONSTANT)
  // The horizon's attitude: 0 while no position is known. It moves (and attitudeChanged
  // comes) only when the aircraft's attitude has moved the horizon drawn at it by enough
  // to see (the horizon's own rule, flightcontrols::horizonMovePx): the attitude jitters
  // in its last digits with every position message, and each notification costs the
  // screen its bindings even where the horizon then draws nothing new.
  Q_PROPERTY(double pitchDeg READ pitchDeg NOTIFY attitudeChanged)
  Q_PROPERTY(double rollDeg READ rollDeg NOTIFY attitudeChanged)

 public:
  enum class Button { Arm, Goto, Position, Follow, Land, Rth };
  Q_ENUM(Button)
  enum class CamMode { Day, Night, Thermal };
  Q_ENUM(CamMode)

  // The pilot reads these in the station's language (tests compare the English).
  static constexpr const char* kNoDroneText = QT_TR_NOOP("No drone registered");
  static constexpr const char* kNoPositionText = QT_TR_NOOP("Current drone position is unavailable");
  static constexpr const char* kFenceUploadFailedText = QT_TR_NOOP("Failed to load geofences before arming");
  static constexpr const char* kArmFailedText = QT_TR_NOOP("Failed to arm drone");
  static constexpr const char* kModeFailedText = QT_TR_NOOP("Failed to switch flight mode");
  static constexpr const char* kPhotoFailedText = QT_TR_NOOP("Failed to take photo");
  static constexpr const char* kTrackFailedText = QT_TR_NOOP("Failed to track object");

  explicit FlightControls(FlightControlsInputs inputs, QObject* parent = nullptr);
  ~FlightControls() override;

  std::vector<flightcontrols::FlightButton> buttons() const;
  bool armButton() const { return shows(flightcontrols::FlightButton::arm); }
  bool gotoButton() const { return shows(flightcontrols::FlightButton::gotoToggle); }
  bool positionButton() const { return shows(flightcontrols::FlightButton::position); }
  bool followButton() const { return shows(flightcontrols::FlightButton::follow); }
  bool landButton() const { return shows(flightcontrols::FlightButton::land); }
  bool rthButton() const { return shows(flightcontrols::FlightButton::rth); }
  bool showGoto() const { return _showGoto; }
  void setShowGoto(bool on);
  bool gotoActive() const;
  CamMode camMode() const;
  StickControl* leftStick() const { return _left.get(); }
  StickControl* rightStick() const { return _right.get(); }
  double pitchDeg() const { return _attitude.pitchDeg; }
  double rollDeg() const { return _attitude.rollDeg; }

  // A completed press (released on the button) of a flight button. Not serialised.
  Q_INVOKABLE void press(Button button);
  // The camera buttons' presses.
  Q_INVOKABLE void cycleCamMode();
  Q_INVOKABLE void takePhoto();

  // What the video view's gestures reach (null or false once released).
  CameraControlActor* cameraControl() const { return live() ? _in.cameraControl : nullptr; }
  bool isTracking() const;
  // The decoded picture size, or 1920 × 1080 while it is unknown.
  flightcontrols::PictureSize pictureSize() const;
  // The aircraft's camera to track the picture pixel (x, y), or to stop with (−1, −1),
  // with the last video frame's time stamp and the camera's flags; a failure is
  // reported as "Failed to track object". Nothing without an active aircraft.
  void track(int x, int y);
  Clock* clock() const { return _in.clock; }

  bool live() const { return !_released; }
  // The sticks are centred, then nothing is read or written any more. Idempotent.
  void release();

  // Awaitable forms of the presses (what press() starts), for tests.
  Task<> pressed(Button button);

 signals:
  void changed();
  void attitudeChanged();

 private:
  // What the properties above show; changed() and attitudeChanged() come only when it
  // changes, not with every status or position message.
  struct Shown {
    std::vector<flightcontrols::FlightButton> buttons;
    bool gotoActive = false;
    CamMode camMode = CamMode::Day;
    bool operator==(const Shown&) const = default;
  };
  struct Attitude {
    double pitchDeg = 0;
    double rollDeg = 0;
    bool operator==(const Attitude&) const = default;
  };
  Shown shown() const { return {buttons(), gotoActive(), camMode()}; }
  // The aircraft's attitude now (the properties show the one last moved to).
  Attitude attitude() const;
  void refresh();
  void refreshAttitude();

  bool shows(flightcontrols::FlightButton b) const;
  void report(const char* text);
  // One of the texts above in the station's language.
  static std::string translated(const char* text);
  static Task<> arm(QPointer<FlightControls> self);
  // The ARM button's sequence, which the stick gesture arms by too: none, or the error to
  // show (the rules' refusal in the pilot's words). It reports nothing itself.
  static Task<Status> armSequence(QPointer<FlightControls> self);
  static Task<> switchMode(QPointer<FlightControls> self, int mode);
  static Task<> shoot(QPointer<FlightControls> self);
  static Task<> trackObject(QPointer<FlightControls> self, int x, int y);

  FlightControlsInputs _in;
  bool _released = false;
  bool _showGoto = false;
  std::unique_ptr<StickControl> _left;
  std::unique_ptr<StickControl> _right;
  std::vector<QMetaObject::Connection> _watches;
  Shown _shown;
  Attitude _attitude;
};

// Registers the controls' QML types (Kelvane.FlightControls; idempotent).
void registerFlightControlsQmlTypes();
