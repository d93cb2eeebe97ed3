#pragma once
// Values derived from the aircraft's telemetry for the screens: the position in display
// units, home point, armed and on-ground flags, active flight with start and elapsed
// time, terrain under the aircraft, displayed altitude, telemetry-independent of the raw
// messages; and the warning levels and pilot notifications built on them.
//
// Each holder is given its inputs (other holders) by reference; they must outlive it.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QDateTime>

#include "kelvane/app/aircraft_state/aircraft_stream_providers.h"
#include "kelvane/providers/config_providers.h"
#include "kelvane/storage/entities/flight.h"
#include "kelvane/app/aircraft_state/telemetry_quality.h"
#include "kelvane/app/aircraft_state/vehicle_position_data.h"
#include "kelvane/app/aircraft_state/warning_levels.h"

// A value computed from several holders. compute() runs whenever one of the watched
// holders changes; watchers are told of a differing value only (onDifference, which
// needs ==) or of every recomputation (always). Subclasses call watch() for each input
// and then initialize() in their constructor.
template <typename T>
class DerivedHolder : public Holder<T> {
 public:
  enum class Notify { onDifference, always };

  const T& value() const override { return _value; }

 protected:
  explicit DerivedHolder(Notify notify, QObject* parent = nullptr) : Holder<T>(parent), _notify(notify) {}

  virtual T compute() = 0;

  template <typename S>
  void watch(Holder<S>& source) {
    _subscriptions.push_back(source.listen([this](const S&, const S&) { recompute(); }));
  }
  void initialize() { _value = compute(); }
  void recompute() {
    T next = compute();
    if constexpr (HolderComparable<T>) {
      if (_notify == Notify::onDifference && next == _value) return;
    }
    T previous = std::exchange(_value, std::move(next));
    this->publish(previous, _value);
  }

 private:
  Notify _notify;
  T _value{};
  std::vector<Subscription> _subscriptions;
};

// vehiclePositionDataProvider: the latest position message converted; while the message
// holder is loading or failed its previous message (if any). A new value at every event.
class VehiclePositionDataProvider : public ComputedHolder<std::optional<VehiclePositionData>> {
 public:
  explicit VehiclePositionDataProvider(Holder<AsyncValue<VehiclePosition>>& positions, QObject* parent = nullptr);

  bool hasData() const { return value().has_value(); }
  // The attitude of the last position; 0 without one.
  double rollDeg() const { return value() ? value()->rollDeg : 0; }
  double pitchDeg() const { return value() ? value()->pitchDeg : 0; }
};

// vehicleArmedStatusProvider / vehicleOnGroundStatusProvider: bit 0 / bit 1 of a fresh
// status's flags; while the status holder is loading or failed: not armed, on ground.
bool armedFromStatus(const AsyncValue<VehicleStatus>& status);
bool onGroundFromStatus(const AsyncValue<VehicleStatus>& status);

// homePointProvider: the home position while armed and both home coordinates are known.
class HomePointProvider : public DerivedHolder<std::optional<GeoPoint>> {
 public:
  using HomePair = std::pair<std::optional<double>, std::optional<double>>;
  HomePointProvider(Holder<bool>& armed, Holder<std::optional<VehiclePositionData>>& positionData,
                    QObject* parent = nullptr);

  bool hasHome() const { return value().has_value(); }
  double latDeg() const { return value() ? value()->latDeg : 0; }
  double lonDeg() const { return value() ? value()->lonDeg : 0; }

 protected:
  std::optional<GeoPoint> compute() override;

 private:
  Holder<bool>& _armed;
  SelectionHolder<HomePair> _homePair;
};

// activeFlightProvider: the active aircraft's current Flight (its FlightController's
// activeFlight), or none; notifies at every change of that notifier.
class ActiveFlightProvider : public Holder<std::optional<Flight>> {
 public:
  explicit ActiveFlightProvider(ActiveDroneManagerHolder& active, QObject* parent = nullptr);
  const std::optional<Flight>& value() const override { return _value; }
  bool active() const { return _value.has_value(); }

 private:
  void set(std::optional<Flight> next);

  std::optional<Flight> _value;
  Subscription _flights;
  ActiveAircraftBinding _binding;
};

TimePoint toTimePoint(const QDateTime& time);

// activeFlightStartedAtProvider: the current flight's start time (none without an
// aircraft, a flight or a recorded start), at once and after every flight change.
class ActiveFlightStartedAtProvider : public StreamHolder<std::optional<TimePoint>> {
 public:
  explicit ActiveFlightStartedAtProvider(ActiveDroneManagerHolder& active, QObject* parent = nullptr);

 private:
  Subscription _flights;
  ActiveAircraftBinding _binding;
};

// activeFlightElapsedProvider: while armed with a known start time, now - start at once
// and every 1 s after; otherwise a single none. Restarts when the armed flag or the start
// time changes.
class ActiveFlightElapsedProvider : public StreamHolder<std::optional<Micros>> {
 public:
  static constexpr Millis tickPeriod{1000};
  ActiveFlightElapsedProvider(Holder<bool>& armed, Holder<AsyncValue<std::optional<TimePoint>>>& startedAt,
                              Clock& clock, QObject* parent = nullptr);

  // Whole milliseconds elapsed, or none.
  std::optional<qint64> elapsedMs() const;

 private:
  using Key = std::pair<bool, std::optional<TimePoint>>;
  Key currentKey() const;
  void restartFor(Key key);

  Holder<bool>& _armed;
  Holder<AsyncValue<std::optional<TimePoint>>>& _startedAt;
  Clock& _clock;
  std::optional<Key> _key;
  Timer _timer;
  Subscription _armedSubscription;
  Subscription _startSubscription;
};

// Terrain elevation in metres at a point from tiles already in memory (zoom 14), or none.
using CachedElevationLookup = std::function<std::optional<double>(double latDeg, double lonDeg)>;

// terrainElevationAtDroneProvider: the cached terrain elevation under the aircraft.
class TerrainElevationAtDroneProvider : public DerivedHolder<std::optional<double>> {
 public:
  TerrainElevationAtDroneProvider(Holder<std::optional<VehiclePositionData>>& positionData,
                                  CachedElevationLookup lookup, QObject* parent = nullptr);

 protected:
  std::optional<double> compute() override;

 private:
  Holder<std::optional<VehiclePositionData>>& _positionData;
  CachedElevationLookup _lookup;
};

// vehicleAltProvider: the displayed altitude and its source (see computeVehicleAlt).
class VehicleAltProvider : public DerivedHolder<Alt> {
 public:
  VehicleAltProvider(Holder<std::optional<VehiclePositionData>>& positionData,
                     Holder<std::optional<double>>& terrainElevation, AltitudeCorrection& correction,
                     QObject* parent = nullptr);

 protected:
  Alt compute() override;

 private:
  Holder<std::optional<VehiclePositionData>>& _positionData;
  Holder<std::optional<double>>& _terrainElevation;
  AltitudeCorrection& _correction;
};

// warningLevelsProvider: the eight badge levels; notifies only when they differ.
class WarningLevelsProvider : public DerivedHolder<WarningLevels> {
 public:
  WarningLevelsProvider(Holder<AsyncValue<VehicleStatus>>& status, Holder<AsyncValue<VehicleDevicesStatus>>& devicesStatus,
                        Holder<AsyncValue<VehicleDevicesDescription>>& description, Holder<Alt>& alt,
                        Holder<TelemetryQualityStats>& quality, Holder<bool>& armed, QObject* parent = nullptr);

 protected:
  WarningLevels compute() override;

 private:
  Holder<AsyncValue<VehicleStatus>>& _status;
  Holder<AsyncValue<VehicleDevicesStatus>>& _devicesStatus;
  Holder<AsyncValue<VehicleDevicesDescription>>& _description;
  Holder<Alt>& _alt;
  Holder<TelemetryQualityStats>& _quality;
  Holder<bool>& _armed;
};

// pilotNotificationsProvider: a new list at every status event and online change.
class PilotNotificationsProvider : public DerivedHolder<std::vector<PilotNotification>> {
 public:
  PilotNotificationsProvider(Holder<AsyncValue<bool>>& online, Holder<AsyncValue<VehicleStatus>>& status,
                             QObject* parent = nullptr);

 protected:
  std::vector<PilotNotification> compute() override;

 private:
  Holder<AsyncValue<bool>>& _online;
  Holder<AsyncValue<VehicleStatus>>& _status;
};
