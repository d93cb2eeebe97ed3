#pragma once
// The screens' road to the active aircraft: the active DroneManager, one stream holder
// per telemetry message the screens show, the link, traffic and video-gate statistics,
// the aircraft-online flag, the device description and the status-text log.
//
// Every holder here that follows the active aircraft is given the holder of the active
// DroneManager (activeDroneManagerProvider) and binds anew whenever another manager, or
// none, becomes active (managers are compared by identity). A stream holder that binds
// anew forgets the previous aircraft's value: it is loading with nothing readable until
// the new source's first event, and stays so without an aircraft, so that every read-out
// returns to its no-aircraft form when the aircraft goes and a newly active aircraft
// starts from that form. The holders never keep a manager alive: they hold weak references and treat a
// disposed manager as none.
//
// Everything runs on the one event loop; timers come from the injected Clock.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "kelvane/drone_manager/drone_manager.h"
#include "varsk_transport/records/entities.h"
#include "proto/zelkora/proto/manet/proto_gen.h"
#include "kelvane/app/providers/state_holder.h"
#include "common/time/monotonic_clock.h"
#include "kelvane/video_gate/video_stream_stats.h"

using DroneManagerPtr = std::shared_ptr<DroneManager>;
using ActiveDroneManagerHolder = Holder<DroneManagerPtr>;
// The service manager's notifier of the active aircraft's device description (none
// while it is still being asked for).
using DevicesDescriptionNotifier = ValueNotifier<std::optional<VehicleDevicesDescription>>;

// activeDroneManagerProvider: forwards the service manager's notifier of the active
// DroneManager (null while none is active). Screens read `active`; operations take the
// manager from value() at the moment they act.
class ActiveDroneManagerProvider : public ChangeNotifierHolder<DroneManagerPtr> {
  Q_OBJECT
  Q_PROPERTY(bool active READ active NOTIFY changed)

 public:
  using ChangeNotifierHolder<DroneManagerPtr>::ChangeNotifierHolder;
  bool active() const { return value() && !value()->disposed(); }
};

// The part of a holder that follows the active aircraft: bind() is called with the
// current manager when follow() starts, and again whenever another one (or none) becomes
// active. A disposed manager is passed as none.
class ActiveAircraftBinding {
 public:
  using Bind = std::function<void(const DroneManagerPtr& manager)>;
  void follow(ActiveDroneManagerHolder& active, Bind bind);

 private:
  Subscription _subscription;
};

// _messageStreamProvider: the latest message of id Id decoded as T from the active
// aircraft (DroneController::getTelemetryStream), loading until the first one.
template <typename T, uint8_t Id = T::messageId>
class MessageStreamProvider : public StreamHolder<T> {
 public:
  static constexpr uint8_t messageId = Id;

  // The field of the last message; the type's zero without one.
  template <typename F>
  auto field(F T::*member) const -> F {
    const T* message = this->value().valueOrNull();
    return message ? message->*member : F{};
  }

  explicit MessageStreamProvider(ActiveDroneManagerHolder& active, QObject* parent = nullptr)
      : StreamHolder<T>(parent) {
    _binding.follow(active, [this](const DroneManagerPtr& manager) { bind(manager); });
  }

 private:
  void bind(const DroneManagerPtr& manager) {
    _messages.cancel();
    this->clear();
    if (!manager) return;
    auto stream = manager->droneController().template getTelemetryStream<T>(Id);
    if (!stream) return;
    _messages = stream->listen([this](const T& message) { this->addData(message); });
  }

  Subscription _messages;
  ActiveAircraftBinding _binding;  // last member: cancelled first
};

// The six message holders. Screens bind to `loading` (waiting for a first or a new
// first message) and `hasMessage` (a message, perhaps the previous aircraft's, is
// readable through value()). The fields the screens and the warning levels read are
// typed properties of the last message, notified with it; each reads 0 while there is
// no message (check hasMessage: 0 is also a field value).
class TelemetryStatsProvider : public MessageStreamProvider<TelemetryStats> {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)
  Q_PROPERTY(int packetsReceived READ packetsReceived NOTIFY changed)
  Q_PROPERTY(int packetsSkipped READ packetsSkipped NOTIFY changed)
  Q_PROPERTY(int packetsLost READ packetsLost NOTIFY changed)

 public:
  using MessageStreamProvider<TelemetryStats>::MessageStreamProvider;
  bool loading() const { return value().isLoading(); }
  bool hasMessage() const { return value().hasValue(); }
  int packetsReceived() const { return field(&TelemetryStats::packets_received); }
  int packetsSkipped() const { return field(&TelemetryStats::packets_skipped); }
  int packetsLost() const { return field(&TelemetryStats::packets_lost); }
};
class VehiclePositionProvider : public MessageStreamProvider<VehiclePosition> {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)

 public:
  using MessageStreamProvider<VehiclePosition>::MessageStreamProvider;
  bool loading() const { return value().isLoading(); }
  bool hasMessage() const { return value().hasValue(); }
};
class VehicleStatusProvider : public MessageStreamProvider<VehicleStatus> {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)
  Q_PROPERTY(int batLevel READ batLevel NOTIFY changed)
  Q_PROPERTY(int batFlags READ batFlags NOTIFY changed)
  Q_PROPERTY(int batSocketTemp READ batSocketTemp NOTIFY changed)
  Q_PROPERTY(int gnssFix READ gnssFix NOTIFY changed)
  Q_PROPERTY(int currentMode READ currentMode NOTIFY changed)
  Q_PROPERTY(int autolandDelay READ autolandDelay NOTIFY changed)
  Q_PROPERTY(int obstacleStatusRange READ obstacleStatusRange NOTIFY changed)
  Q_PROPERTY(int obstacleStatusGeofence READ obstacleStatusGeofence NOTIFY changed)

 public:
  using MessageStreamProvider<VehicleStatus>::MessageStreamProvider;
  bool loading() const { return value().isLoading(); }
  bool hasMessage() const { return value().hasValue(); }
  int batLevel() const { return field(&VehicleStatus::bat_level); }
  int batFlags() const { return field(&VehicleStatus::bat_flags).value; }
  int batSocketTemp() const { return field(&VehicleStatus::bat_socket_temp); }
  int gnssFix() const { return static_cast<int>(field(&VehicleStatus::gnss_fix)); }
  int currentMode() const { return field(&VehicleStatus::current_mode); }
  int autolandDelay() const { return field(&VehicleStatus::autoland_delay); }
  int obstacleStatusRange() const { return static_cast<int>(field(&VehicleStatus::obstacle_status_range)); }
  int obstacleStatusGeofence() const { return static_cast<int>(field(&VehicleStatus::obstacle_status_geofence)); }
};
class GimbalCameraStatusProvider : public MessageStreamProvider<GimbalCameraStatus> {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)

 public:
  using MessageStreamProvider<GimbalCameraStatus>::MessageStreamProvider;
  bool loading() const { return value().isLoading(); }
  bool hasMessage() const { return value().hasValue(); }
};
class VehicleDevicesStatusProvider : public MessageStreamProvider<VehicleDevicesStatus> {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)
  Q_PROPERTY(int jetson READ jetson NOTIFY changed)
  Q_PROPERTY(int servicesOnline READ servicesOnline NOTIFY changed)
  Q_PROPERTY(int devicesOnline READ devicesOnline NOTIFY changed)
  Q_PROPERTY(uint sensorsWarning READ sensorsWarning NOTIFY changed)
  Q_PROPERTY(uint sensorsCalibrated READ sensorsCalibrated NOTIFY changed)

 public:
  using MessageStreamProvider<VehicleDevicesStatus>::MessageStreamProvider;
  bool loading() const { return value().isLoading(); }
  bool hasMessage() const { return value().hasValue(); }
  int jetson() const { return field(&VehicleDevicesStatus::jetson); }
  int servicesOnline() const { return field(&VehicleDevicesStatus::services_online); }
  int devicesOnline() const { return field(&VehicleDevicesStatus::devices_online); }
  uint sensorsWarning() const { return field(&VehicleDevicesStatus::sensors_warning); }
  uint sensorsCalibrated() const { return field(&VehicleDevicesStatus::sensors_calibrated); }
};
class NetworkStatusProvider : public MessageStreamProvider<NetworkStatus> {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)

 public:
  using MessageStreamProvider<NetworkStatus>::MessageStreamProvider;
  bool loading() const { return value().isLoading(); }
  bool hasMessage() const { return value().hasValue(); }
};

// peerStatsProvider: a copy of the active aircraft's link counters every 1 s, the first
// 1 s after binding (nothing without an aircraft).
class PeerStatsProvider : public StreamHolder<PeerStats> {
 public:
  static constexpr Millis samplePeriod{1000};
  PeerStatsProvider(ActiveDroneManagerHolder& active, Clock& clock, QObject* parent = nullptr);

 private:
  Clock& _clock;
  Timer _timer;
  ActiveAircraftBinding _binding;
};

// udpTrafficStatsProvider: the active aircraft's once-a-second traffic samples.
class UdpTrafficStatsProvider : public StreamHolder<UdpTrafficStats> {
 public:
  explicit UdpTrafficStatsProvider(ActiveDroneManagerHolder& active, QObject* parent = nullptr);

 private:
  Subscription _samples;
  ActiveAircraftBinding _binding;
};

// The video gate's per-stream figures, read when sampled.
using VideoStreamsStatsSource = std::function<std::vector<VideoStreamStats>()>;

// videoGateStatsProvider: the video gate's figures every 500 ms, the first 500 ms after
// the holder is made; independent of the active aircraft.
class VideoGateStatsProvider : public StreamHolder<std::vector<VideoStreamStats>> {
 public:
  static constexpr Millis samplePeriod{500};
  VideoGateStatsProvider(VideoStreamsStatsSource source, Clock& clock, QObject* parent = nullptr);

 private:
  VideoStreamsStatsSource _source;
  Timer _timer;
};

// droneOnlineProvider: no value until the first fresh position after the holder was
// made, true from then, false once a 1 s check finds the last position 2 s old or older
// (so 2 to 3 s after it), true again with the next position; repeats are suppressed. It
// listens to the position holder and is not restarted by an aircraft change.
class DroneOnlineProvider : public StreamHolder<bool> {
  Q_OBJECT
  Q_PROPERTY(bool known READ known NOTIFY changed)
  Q_PROPERTY(bool online READ online NOTIFY changed)

 public:
  static constexpr Millis checkPeriod{1000};
  static constexpr Micros offlineAfter{2000000};

  DroneOnlineProvider(Holder<AsyncValue<VehiclePosition>>& positions, Clock& clock, QObject* parent = nullptr);
  ~DroneOnlineProvider() override;

  bool known() const { return value().hasValue(); }
  bool online() const { return value().hasValue() && *value().value(); }
  // Stops the check; nothing is emitted afterwards.
  void dispose();

 private:
  void emitFlag(bool online);

  Clock& _clock;
  std::optional<TimePoint> _lastSeen;
  bool _disposed = false;
  Timer _timer;
  Subscription _positions;
};

// _vehicleDevicesDescriptionNotifierProvider: the service manager's description notifier.
using VehicleDevicesDescriptionNotifierProvider = ChangeNotifierHolder<std::optional<VehicleDevicesDescription>>;

// vehicleDevicesDescriptionProvider: loading without an aircraft or while the service
// manager still asks for the description; then the description.
class VehicleDevicesDescriptionProvider : public Holder<AsyncValue<VehicleDevicesDescription>> {
 public:
  VehicleDevicesDescriptionProvider(ActiveDroneManagerHolder& active,
                                    Holder<std::optional<VehicleDevicesDescription>>& description,
                                    QObject* parent = nullptr);
  const AsyncValue<VehicleDevicesDescription>& value() const override { return _value; }

 private:
  void recompute();

  ActiveDroneManagerHolder& _active;
  Holder<std::optional<VehicleDevicesDescription>>& _description;
  AsyncValue<VehicleDevicesDescription> _value;
  Subscription _activeSubscription;
  Subscription _descriptionSubscription;
};

// totalStatusTextProvider: the active DroneController's status-text log (every status
// text, each followed by "\n"), or none without an aircraft; notifies at every new text.
class TotalStatusTextProvider : public Holder<std::optional<std::string>> {
  Q_OBJECT
  Q_PROPERTY(bool available READ available NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)

 public:
  explicit TotalStatusTextProvider(ActiveDroneManagerHolder& active, QObject* parent = nullptr);
  const std::optional<std::string>& value() const override { return _value; }
  bool available() const { return _value.has_value(); }
  QString text() const { return _value ? QString::fromStdString(*_value) : QString(); }

 private:
  void set(std::optional<std::string> next);

  std::optional<std::string> _value;
  Subscription _texts;
  ActiveAircraftBinding _binding;
};
