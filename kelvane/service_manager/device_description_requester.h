#pragma once
// DeviceDescriptionRequester: asks one aircraft for its device description until it
// answers, then puts the answer into the holder. A failed attempt is repeated 5 s later;
// time-outs are not logged, other failures are. One requester serves one aircraft: when
// the aircraft is replaced or unpaired the owner disposes it (the loop then ends without
// touching the holder again) and makes a new one bound to the same holder.
//
// The holder must outlive the requester. The controller is watched through its lifetime
// token: once it is disposed the loop ends.
#include <memory>
#include <optional>
#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "common/async/stream.h"
#include "kelvane/drone_controller/drone_controller.h"
#include "common/time/monotonic_clock.h"

// The active aircraft's device description; none while it is still being asked for.
using DevicesDescriptionNotifier = ValueNotifier<std::optional<VehicleDevicesDescription>>;

class DeviceDescriptionRequester {
 public:
  static constexpr Millis kRetryDelay{5000};

  DeviceDescriptionRequester(DevicesDescriptionNotifier& holder, Clock& clock);
  ~DeviceDescriptionRequester();
  DeviceDescriptionRequester(const DeviceDescriptionRequester&) = delete;
  DeviceDescriptionRequester& operator=(const DeviceDescriptionRequester&) = delete;

  // Launches the request loop and returns at once. A second start does nothing.
  void start(DroneController& controller);
  void dispose();
  bool disposed() const { return _state->disposed; }
  bool running() const { return _state->running; }

  // A failure that only says the aircraft did not answer in time.
  static bool isTimeoutFailure(const ErrorPtr& error);

 private:
  struct State {
    DevicesDescriptionNotifier* holder = nullptr;
    Clock* clock = nullptr;
    bool disposed = false;
    bool started = false;
    bool running = false;
    std::optional<Completer<Unit>> pause;
  };
  static Task<> run(std::shared_ptr<State> state, DroneController* controller, Lifetime::Token controllerLife);
  std::shared_ptr<State> _state = std::make_shared<State>();
};
