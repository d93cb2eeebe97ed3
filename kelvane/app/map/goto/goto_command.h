#pragma once
// The go-to holders and the go-to command of the map.
//
//   gotoServiceProvider  GotoServiceProvider: the service manager's GotoService
//   gotoTargetProvider   GotoTargetProvider: the service's notifier of the active
//                        aircraft's target (none without one); the service follows the
//                        active aircraft and updates it
//
// GotoCommand::executeGoto (a tap on the map in go-to mode), in this order; the first
// failure is reported once and ends it, and nothing is sent to the aircraft before the
// go-to itself:
//   1. no active aircraft                     -> "No drone registered"
//   2. no position, or no latitude/longitude  -> "GoTo failed: no drone position available"
//   3. no ellipsoid altitude                  -> "GoTo failed: no drone altitude available"
//   4. geo-fencing on: the target is checked with the fences loaded for the active flight
//      (none without a flight: every stored fence near the aircraft); a refusal is the
//      user error <violation text> caused by the check's error;
//   5. GotoService.gotoPoint(on ground, altitude, lat, lon, target lat, target lon);
//   6. success: go-to mode off; failure: the user error "GoTo failed" caused by the
//      service's error, go-to mode stays on.
// These texts are English in every language (the violation text is the caller's). A
// second tap while one runs starts a second, independent call. A command destroyed while
// a call waits ends that call at its next step without touching anything.
//
// The aircraft's readings (position, on-ground flag, the active flight's fence ids) come
// from the aircraft holders through GotoAircraftReadings; a missing reader counts as "not
// known" (no position, not on ground, no flight).

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <QObject>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "kelvane/storage/entities/goto_target_record.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/providers/flag_notifiers.h"
#include "kelvane/goto_service/goto_service.h"
#include "geo/src/lat_lng.h"
#include "kelvane/providers/state_holder.h"


class GotoServiceProvider : public ValueHolder<GotoService*> {
  Q_OBJECT

 public:
  explicit GotoServiceProvider(GotoService& service, QObject* parent = nullptr)
      : ValueHolder<GotoService*>(&service, parent) {}
};

class GotoTargetProvider : public ChangeNotifierHolder<std::optional<GotoTargetRecord>> {
  Q_OBJECT
  Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY changed)
  Q_PROPERTY(double latitude READ latitude NOTIFY changed)
  Q_PROPERTY(double longitude READ longitude NOTIFY changed)
  Q_PROPERTY(double altitude READ altitude NOTIFY changed)

 public:
  using ChangeNotifierHolder<std::optional<GotoTargetRecord>>::ChangeNotifierHolder;
  bool hasTarget() const { return value().has_value(); }
  // 0 without a target.
  double latitude() const { return value() ? value()->latitude : 0; }
  double longitude() const { return value() ? value()->longitude : 0; }
  double altitude() const { return value() ? value()->altitude : 0; }
};

// The aircraft's position as the go-to needs it, in degrees and metres.
struct GotoAircraftFix {
  std::optional<double> latDeg;
  std::optional<double> lonDeg;
  std::optional<double> altMslM;  // ellipsoid altitude
};

struct GotoAircraftReadings {
  // The latest position, or none.
  std::function<std::optional<GotoAircraftFix>()> position;
  std::function<bool()> onGround;
  // The active flight's loaded fence ids; none without an active flight.
  std::function<std::optional<std::set<int64_t>>()> activeFlightGeoFenceIds;
};

using GotoTargetValidator =
    std::function<Task<Status>(LatLng position, std::optional<std::set<int64_t>> loadedIds, LatLng target)>;
using GotoPointCall = std::function<Task<Status>(bool onGround, double altitude, double currentLat, double currentLon,
                                                 double targetLat, double targetLon)>;

struct GotoCommandInputs {
  std::function<bool()> hasActiveAircraft;  // required
  std::function<bool()> geofenceEnabled;    // empty: off
  GotoTargetValidator validateTarget;       // required when geo-fencing is on
  GotoPointCall gotoPoint;                  // required
  GotoAircraftReadings readings;
};

class GotoCommand : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kNoDroneText = "No drone registered";
  static constexpr const char* kNoPositionText = "GoTo failed: no drone position available";
  static constexpr const char* kNoAltitudeText = "GoTo failed: no drone altitude available";
  static constexpr const char* kGotoFailedText = "GoTo failed";

  // The go-to mode switch and the reporter must outlive the command.
  GotoCommand(GotoCommandInputs inputs, FlagNotifier& gotoMode, UserReporter& reporter, QObject* parent = nullptr);
  ~GotoCommand() override;

  Task<> executeGoto(double targetLat, double targetLon, QString violationText);
  // The map's tap: started, not awaited.
  Q_INVOKABLE void execute(double targetLat, double targetLon, const QString& violationText) {
    auto running = executeGoto(targetLat, targetLon, violationText);
  }

 private:
  static Task<> run(Lifetime::Token alive, GotoCommand* self, double targetLat, double targetLon,
                    QString violationText);

  GotoCommandInputs _inputs;
  FlagNotifier& _gotoMode;
  UserReporter& _reporter;
  Lifetime _life;
};
