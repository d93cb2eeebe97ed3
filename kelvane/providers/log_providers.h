#pragma once
// ulgLogServiceProvider: the one flight-data log service of the process, owned by the
// state container (not the service manager) and made on its first read.
//
// When made it reads the configuration's logBufferSizeMb once and makes the service with
// that capacity, stops it, and starts it on the active aircraft's two message streams
// when one is active. After that:
//   - every change of the active-aircraft holder stops the service and, when the new
//     value holds an aircraft, starts it again on that aircraft's streams (the buffered
//     messages stay);
//   - every configuration change passes logBufferSizeMb to updateMaxBufferSize (which
//     does nothing when the capacity is unchanged);
//   - destroying (or dispose()) stops the service.
// Nothing in it fails.
//
// The active aircraft is seen through ActiveAircraftHolder, a holder of the two streams
// of the active DroneController. The service manager, which owns the aircraft, gives the
// container one, e.g. computed from its holder of the active DroneManager:
//
//   ChangeNotifierHolder<std::shared_ptr<DroneManager>> active(activeDroneManager);
//   ComputedHolder<AircraftMessageStreams> streams(active, [](const auto& manager) {
//     if (!manager) return AircraftMessageStreams{};
//     DroneController& c = manager->droneController();
//     return AircraftMessageStreams{&c.telemetryStream(), &c.outgoingMessages()};
//   });
//   container.bindActiveAircraft(streams);
//
// The streams must stay alive while they are the holder's value; the service's
// subscriptions survive a stream destroyed later (recording of it just ends).

#include <functional>
#include <memory>

#include "common/async/stream.h"
#include "kelvane/storage/entities/app_config.h"
#include "common/message/message_info.h"
#include "kelvane/providers/state_holder.h"
#include "kelvane/ulg/ulg_log_service.h"

// The active aircraft's incoming data messages and the messages sent to it; both null
// while no aircraft is active. No equality on purpose: every change of the holder is a
// change of aircraft, even when a new aircraft's streams reuse an old address.
struct AircraftMessageStreams {
  BroadcastStream<MessageInfo>* incoming = nullptr;
  BroadcastStream<MessageInfo>* outgoing = nullptr;

  bool active() const { return incoming && outgoing; }
};

using ActiveAircraftHolder = Holder<AircraftMessageStreams>;

// Makes the service with a capacity in MiB; tests inject one with their clock.
using UlgLogServiceFactory = std::function<std::unique_ptr<UlgLogService>(int bufferSizeMb)>;

class UlgLogServiceProvider : public Holder<UlgLogService*> {
 public:
  // The holders must outlive this one. An empty factory makes the real service.
  UlgLogServiceProvider(Holder<AppConfig>& config, ActiveAircraftHolder& aircraft, UlgLogServiceFactory factory = {},
                        QObject* parent = nullptr);
  ~UlgLogServiceProvider() override;

  UlgLogService& service() { return *_service; }
  UlgLogService* const& value() const override { return _servicePointer; }

  // Stops following the holders and stops the service; the service and its buffer stay.
  void dispose();

 private:
  void startOn(const AircraftMessageStreams& streams);

  std::unique_ptr<UlgLogService> _service;
  UlgLogService* _servicePointer = nullptr;
  Subscription _aircraftSubscription;
  Subscription _configSubscription;
};
