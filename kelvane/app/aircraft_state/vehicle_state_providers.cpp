/*
 * Derives the aircraft values the rest of the program watches from the raw position, status and
 * flight sources. Positions are first converted to display units, and the home point, the terrain
 * elevation and the altitude build on that; the armed flag taken from the status gates the home
 * point and the elapsed time and feeds the warnings. The two flight holders instead follow the
 * active manager and move their listener whenever it changes. Some values survive a restarting
 * source and others drop at once, depending on whether isData() is tested or only valueOrNull().
 */
#include "kelvane/app/aircraft_state/vehicle_state_providers.h"

VehiclePositionDataProvider::VehiclePositionDataProvider(Holder<AsyncValue<VehiclePosition>>& positions,
                                                         QObject* parent)
    : ComputedHolder<std::optional<VehiclePositionData>>(
          positions,
          [](const AsyncValue<VehiclePosition>& position) -> std::optional<VehiclePositionData> {
            // A loading or failed holder still carries its previous message, if any.
            if (const VehiclePosition* message = position.valueOrNull()) return toVehiclePositionData(*message);
            return std::nullopt;
          },
          parent) {}

// A restarting or failed status reads as disarmed even if it still carries an armed message. The
// isData() test must stay first, since it guards the dereference.
bool armedFromStatus(const AsyncValue<VehicleStatus>& status) {
  return status.isData() && status.value()->flags.has(0);
}

// The missing case is inverted compared with armedFromStatus: without fresh data the aircraft
// counts as on the ground, so the two flags together describe a parked aircraft.
bool onGroundFromStatus(const AsyncValue<VehicleStatus>& status) {
  return !status.isData() || status.value()->flags.has(1);
}

HomePointProvider::HomePointProvider(Holder<bool>& armed, Holder<std::optional<VehiclePositionData>>& positionData,
                                     QObject* parent)
    : DerivedHolder<std::optional<GeoPoint>>(Notify::onDifference, parent),
      _armed(armed),
      _homePair(positionData, [](const std::optional<VehiclePositionData>& data) {
        // Absent position data and unavailable home coordinates both end as an empty pair, so
        // compute() needs a single test for the two cases.
        return data ? HomePair{data->homeLatDeg, data->homeLonDeg} : HomePair{};
      }) {
  watch(armed);
  watch(_homePair);
  // Comes after the watches and the member initialisers because the first value is computed from
  // those members.
  initialize();
}

std::optional<GeoPoint> HomePointProvider::compute() {
  if (!_armed.value()) return std::nullopt;
  const HomePair& home = _homePair.value();
  if (!home.first || !home.second) return std::nullopt;
  return GeoPoint{*home.first, *home.second};
}

ActiveFlightProvider::ActiveFlightProvider(ActiveDroneManagerHolder& active, QObject* parent)
    : Holder<std::optional<Flight>>(parent) {
  _binding.follow(active, [this](const DroneManagerPtr& manager) {
    // The old listener belongs to the previous manager's notifier. If it stayed, a flight change
    // on the aircraft just left could overwrite the value of the new one.
    _flights.cancel();
    if (!manager) {
      set(std::nullopt);
      return;
    }
    ValueNotifier<std::optional<Flight>>* flight = &manager->flightController().activeFlight();
    // The notifier is captured as a plain pointer into the manager, so this listener must not
    // outlive it; the cancel() at the next switch ends it. The set() that follows shows the
    // current flight without waiting for a change.
    _flights = flight->addListener([this, flight] { set(flight->value()); });
    set(flight->value());
  });
}

void ActiveFlightProvider::set(std::optional<Flight> next) {
  // The new value is stored before publishing, so a listener that reads the holder sees the same
  // flight it is handed.
  std::optional<Flight> previous = std::exchange(_value, std::move(next));
  publish(previous, _value);
}

// Keeps the Unix epoch and millisecond precision. The elapsed time subtracts this from
// Clock::now(), so that clock has to count from the same epoch.
TimePoint toTimePoint(const QDateTime& time) {
  return TimePoint(std::chrono::duration_cast<Micros>(Millis(time.toMSecsSinceEpoch())));
}

namespace {
std::optional<TimePoint> startOf(const std::optional<Flight>& flight) {
  // No flight, a flight without a start and an invalid date all mean the same to the reader: no
  // start time.
  if (!flight || !flight->startedAt || !flight->startedAt->isValid()) return std::nullopt;
  return toTimePoint(*flight->startedAt);
}
}  // namespace

ActiveFlightStartedAtProvider::ActiveFlightStartedAtProvider(ActiveDroneManagerHolder& active, QObject* parent)
    : StreamHolder<std::optional<TimePoint>>(parent) {
  _binding.follow(active, [this](const DroneManagerPtr& manager) {
    _flights.cancel();
    if (!manager) {
      // Published as data holding none, which says that there is no flight, rather than as a
      // loading state.
      addData(std::nullopt);
      return;
    }
    ValueNotifier<std::optional<Flight>>* flight = &manager->flightController().activeFlight();
    _flights = flight->addListener([this, flight] { addData(startOf(flight->value())); });
    addData(startOf(flight->value()));
  });
}

ActiveFlightElapsedProvider::ActiveFlightElapsedProvider(Holder<bool>& armed,
                                                         Holder<AsyncValue<std::optional<TimePoint>>>& startedAt,
                                                         Clock& clock, QObject* parent)
    : StreamHolder<std::optional<Micros>>(parent), _armed(armed), _startedAt(startedAt), _clock(clock) {
  restartFor(currentKey());
  // Both sources lead to the same call, which reads both again, so it does not matter which of
  // them changes first.
  _armedSubscription = armed.listen([this](const bool&, const bool&) { restartFor(currentKey()); });
  _startSubscription = startedAt.listen(
      [this](const AsyncValue<std::optional<TimePoint>>&, const AsyncValue<std::optional<TimePoint>>&) {
        restartFor(currentKey());
      });
}

ActiveFlightElapsedProvider::Key ActiveFlightElapsedProvider::currentKey() const {
  // The previous start still counts while its source is loading, so a brief reload does not
  // interrupt the ticking.
  const auto* start = _startedAt.value().valueOrNull();
  return Key{_armed.value(), start ? *start : std::nullopt};
}

void ActiveFlightElapsedProvider::restartFor(Key key) {
  // A republished but equal start leaves the running timer alone; restarting it would shift the
  // phase of the ticks.
  if (_key == key) return;
  _key = key;
  // The old timer goes before anything is published; otherwise it would keep adding times for a
  // start that no longer applies, even after disarming.
  _timer = Timer();
  if (!key.first || !key.second) {
    addData(std::nullopt);
    return;
  }
  const TimePoint start = *key.second;
  addData(_clock.now() - start);
  // Each tick measures from the start again instead of adding a period, so late ticks do not
  // accumulate an error. With a start 10 s ago the values run 10 s at once, then 11 s and 12 s on
  // one-second ticks.
  _timer = _clock.periodic(tickPeriod, [this, start] { addData(_clock.now() - start); });
}

std::optional<qint64> ActiveFlightElapsedProvider::elapsedMs() const {
  const auto* elapsed = value().valueOrNull();
  // Two levels of none: the holder may have no value yet, or hold a value saying that no flight is
  // being timed.
  if (!elapsed || !*elapsed) return std::nullopt;
  return qint64(std::chrono::duration_cast<Millis>(**elapsed).count());
}

TerrainElevationAtDroneProvider::TerrainElevationAtDroneProvider(
    Holder<std::optional<VehiclePositionData>>& positionData, CachedElevationLookup lookup, QObject* parent)
    : DerivedHolder<std::optional<double>>(Notify::onDifference, parent),
      _positionData(positionData),
      _lookup(std::move(lookup)) {
  // The cache itself is not watched: an elevation that arrives there later does not trigger a new
  // lookup by itself.
  watch(positionData);
  initialize();
}

std::optional<double> TerrainElevationAtDroneProvider::compute() {
  const auto& data = _positionData.value();
  // The lookup is reached only with both coordinates known, and a provider built without one gives
  // none.
  if (!data || !data->latDeg || !data->lonDeg || !_lookup) return std::nullopt;
  return _lookup(*data->latDeg, *data->lonDeg);
}

VehicleAltProvider::VehicleAltProvider(Holder<std::optional<VehiclePositionData>>& positionData,
                                       Holder<std::optional<double>>& terrainElevation,
                                       AltitudeCorrection& correction, QObject* parent)
    : DerivedHolder<Alt>(Notify::onDifference, parent),
      _positionData(positionData),
      _terrainElevation(terrainElevation),
      _correction(correction) {
  watch(positionData);
  watch(terrainElevation);
  initialize();
}

Alt VehicleAltProvider::compute() {
  // Not a pure read: with the rangefinder, the terrain and the ellipsoid altitude all known, this
  // also updates the shared correction, which later calls use once the rangefinder height is gone.
  return computeVehicleAlt(_positionData.value(), _terrainElevation.value(), _correction);
}

WarningLevelsProvider::WarningLevelsProvider(Holder<AsyncValue<VehicleStatus>>& status,
                                             Holder<AsyncValue<VehicleDevicesStatus>>& devicesStatus,
                                             Holder<AsyncValue<VehicleDevicesDescription>>& description,
                                             Holder<Alt>& alt, Holder<TelemetryQualityStats>& quality,
                                             Holder<bool>& armed, QObject* parent)
    : DerivedHolder<WarningLevels>(Notify::onDifference, parent),
      _status(status),
      _devicesStatus(devicesStatus),
      _description(description),
      _alt(alt),
      _quality(quality),
      _armed(armed) {
  watch(status);
  watch(devicesStatus);
  watch(description);
  watch(alt);
  watch(quality);
  watch(armed);
  initialize();
}

WarningLevels WarningLevelsProvider::compute() {
  WarningInputs in;
  // Only fresh messages count: a holder restarting after an aircraft change is absent.
  if (_status.value().isData()) in.status = _status.value().valueOrNull();
  // isData() is tested as well because valueOrNull() alone would still hand over the previous
  // aircraft's message during a restart.
  if (_devicesStatus.value().isData()) in.devicesStatus = _devicesStatus.value().valueOrNull();
  if (_description.value().isData()) in.description = _description.value().valueOrNull();
  // These three have no loading state of their own and are taken as they stand.
  in.alt = _alt.value();
  in.quality = _quality.value();
  in.armed = _armed.value();
  return computeWarningLevels(in);
}

PilotNotificationsProvider::PilotNotificationsProvider(Holder<AsyncValue<bool>>& online,
                                                       Holder<AsyncValue<VehicleStatus>>& status, QObject* parent)
    : DerivedHolder<std::vector<PilotNotification>>(Notify::always, parent), _online(online), _status(status) {
  watch(online);
  watch(status);
  initialize();
}

std::vector<PilotNotification> PilotNotificationsProvider::compute() {
  std::optional<bool> online;
  // Three states are kept apart: online, offline, and nothing known yet. Unlike the status below,
  // the flag is also used while its holder is loading.
  if (const bool* flag = _online.value().valueOrNull()) online = *flag;
  const VehicleStatus* status = _status.value().isData() ? _status.value().valueOrNull() : nullptr;
  return buildPilotNotifications(online, status);
}
