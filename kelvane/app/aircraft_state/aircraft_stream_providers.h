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
#include "kelvane/providers/state_holder.h"
#include "common/time/monotonic_clock.h"
#include "kelvane/video_gate/video_stream_stats.h"

using DroneManagerPtr = std::shared_ptr<DroneManager>;
using ActiveDroneManagerHolder = Holder<DroneManagerPtr>;
// The service manager's notifier of the active aircraft's device description (none
// while it is still being asked for).
using DevicesDescriptionNotifier = ValueNotifier<std::optional<VehicleDevicesDescription>>;

// activeDroneManagerProvider: forwards the service manager's notifier of the active
// DroneManager (null while none is active); active() tells whether one is. Operations
// take the manager from value() at the moment they act.
class ActiveDroneManagerProvider : public ChangeNotifierHolder<DroneManagerPtr> {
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

// The six message holders. Plain C++: the screens' state objects read value(), the last
// message, loading while they wait for the first one.
class TelemetryStatsProvider : public MessageStreamProvider<TelemetryStats> {
 public:
  using MessageStreamProvider<TelemetryStats>::MessageStreamProvider;
};
class VehiclePositionProvider : public MessageStreamProvider<VehiclePosition> {
 public:
  using MessageStreamProvider<VehiclePosition>::MessageStreamProvider;
};
class VehicleStatusProvider : public MessageStreamProvider<VehicleStatus> {
 public:
  using MessageStreamProvider<VehicleStatus>::MessageStreamProvider;
};
class GimbalCameraStatusProvider : public MessageStreamProvider<GimbalCameraStatus> {
 public:
  using MessageStreamProvider<GimbalCameraStatus>::MessageStreamProvider;
};
class VehicleDevicesStatusProvider : public MessageStreamProvider<VehicleDevicesStatus> {
 public:
  using MessageStreamProvider<VehicleDevicesStatus>::MessageStreamProvider;
};
class NetworkStatusProvider : public MessageStreamProvider<NetworkStatus> {
 public:
  using MessageStreamProvider<NetworkStatus>::MessageStreamProvider;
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

// videoGateStatsProvider: the video gate's figures every 500 ms while anyone listens, the
// first 500 ms after the first listener came; independent of the active aircraft. With
// no listener (the panel's section closed) it samples nothing and its timer stands, so
// a still screen is not woken for figures nobody reads; the last sample stays readable.
class VideoGateStatsProvider : public StreamHolder<std::vector<VideoStreamStats>> {
 public:
  static constexpr Millis samplePeriod{500};
  VideoGateStatsProvider(VideoStreamsStatsSource source, Clock& clock, QObject* parent = nullptr);
  ~VideoGateStatsProvider() override;

 private:
  VideoStreamsStatsSource _source;
  Clock& _clock;
  Timer _timer;
};

// droneOnlineProvider: no value until the first fresh position after the holder was
// made, true from then, false once a 1 s check finds the last position 2 s old or older
// (so 2 to 3 s after it), true again with the next position; repeats are suppressed. The
// check runs from a fresh position until it finds the aircraft offline, and not before
// the first nor after that. It listens to the position holder and is not restarted by an
// aircraft change.
class DroneOnlineProvider : public StreamHolder<bool> {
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

// totalStatusTextProvider: the active DroneController's status-text log (its newest
// texts, status_text_log.h), or none without an aircraft; notifies at every new text with
// a view of the same log, which the reader reads what it lacks from: a text costs the
// same however many came before it.
class TotalStatusTextProvider : public Holder<StatusTextLogView> {
 public:
  explicit TotalStatusTextProvider(ActiveDroneManagerHolder& active, QObject* parent = nullptr);
  const StatusTextLogView& value() const override { return _value; }
  bool available() const { return bool(_value.log); }

 private:
  void set(StatusTextLogView next);

  StatusTextLogView _value;
  Subscription _texts;
  ActiveAircraftBinding _binding;
};
