/*
 * Carries one go-to tap from the readings to the aircraft service as a single coroutine.
 * executeGoto hands the static run a life token along with the command's pointer; run takes the
 * position once, awaits the fence check if fencing is on, then awaits the go-to, and leaves at the
 * first failure. The command may be destroyed during either await, so the token must be tested
 * before self is used again.
 */
#include "kelvane/app/map/goto/goto_command.h"

GotoCommand::GotoCommand(GotoCommandInputs inputs, FlagNotifier& gotoMode, UserReporter& reporter, QObject* parent)
    : QObject(parent), _inputs(std::move(inputs)), _gotoMode(gotoMode), _reporter(reporter) {}

GotoCommand::~GotoCommand() { _life.end(); }

Task<> GotoCommand::executeGoto(double targetLat, double targetLon, QString violationText) {
  return run(_life.token(), this, targetLat, targetLon, std::move(violationText));
}

Task<> GotoCommand::run(Lifetime::Token alive, GotoCommand* self, double targetLat, double targetLon,
                        QString violationText) {
  // A reference into the command: after an await it is valid only once the token has been tested.
  const GotoCommandInputs& in = self->_inputs;
  if (!in.hasActiveAircraft || !in.hasActiveAircraft()) {
    self->_reporter.reportUserErrorStr(QString::fromUtf8(kNoDroneText));
    co_return;
  }
  std::optional<GotoAircraftFix> fix;
  if (in.readings.position) fix = in.readings.position();
  if (!fix || !fix->latDeg || !fix->lonDeg) {
    self->_reporter.reportUserErrorStr(QString::fromUtf8(kNoPositionText));
    co_return;
  }
  if (!fix->altMslM) {
    self->_reporter.reportUserErrorStr(QString::fromUtf8(kNoAltitudeText));
    co_return;
  }
  // Copied before any await, so the go-to is sent with the same position the fence check judged.
  const double lat = *fix->latDeg;
  const double lon = *fix->lonDeg;
  const double altitude = *fix->altMslM;

  if (in.geofenceEnabled && in.geofenceEnabled()) {
    std::optional<std::set<int64_t>> loadedIds;
    if (in.readings.activeFlightGeoFenceIds) loadedIds = in.readings.activeFlightGeoFenceIds();
    const LatLng position{lat, lon};
    const LatLng target{targetLat, targetLon};
    Status checked;
    if (in.validateTarget) {
      auto checking = in.validateTarget(position, loadedIds, target);
      checked = co_await std::move(checking);
    } else {
      // With fencing on, a missing validator counts as a refusal: no go-to leaves unchecked.
      checked = Status(makeInternalError("No geofence check available for GoTo"));
    }
    if (alive.expired()) co_return;
    if (!checked.ok()) {
      self->_reporter.reportUserError(makeUserError(violationText.toStdString(), readableCause(checked.error())));
      co_return;
    }
  }

  // Read after the fence check, unlike the position, so it reflects the moment of sending.
  const bool onGround = self->_inputs.readings.onGround && self->_inputs.readings.onGround();
  Status done;
  if (self->_inputs.gotoPoint) {
    auto going = self->_inputs.gotoPoint(onGround, altitude, lat, lon, targetLat, targetLon);
    done = co_await std::move(going);
    if (alive.expired()) co_return;
  } else {
    done = Status(makeInternalError("No go-to service available"));
  }
  if (!done.ok()) {
    self->_reporter.reportUserError(makeUserError(kGotoFailedText, done.error()));
    co_return;
  }
  self->_gotoMode.close();
}
