#pragma once
// TelemetryStream<T>: the aircraft's messages of one id, decoded as the wire type T.
//
// A handle on the drone controller's shared channel of that id (an AsyncBroadcast of the
// undecoded MessageInfo): each listen() decodes every message for its own listener, so
// listeners of one id see the same messages in the same order, each decoded separately.
// A message that does not decode as T (a short or corrupt payload, or an id whose type is
// not T) reaches no listener and is logged at debug level. Events arrive in a later turn
// of the event loop than the one in which the transport received them.
//
// The handle is cheap to copy and may outlive the controller: listening to the stream of
// a disposed (or destroyed) controller ends at once (onDone is called).

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "kelvane/drone_controller/async_broadcast.h"
#include "common/logger/logger.h"
#include "contracts/include/manet_protocol.h"
#include "common/message/message_info.h"

using TelemetryChannel = AsyncBroadcast<MessageInfo>;

// A type's name for log lines ("VehicleStatus").
template <typename T>
std::string telemetryTypeName() {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : typeid(T).name();
  std::free(demangled);
  return name;
}

template <typename T>
class TelemetryStream {
 public:
  using Listener = std::function<void(const T&)>;

  TelemetryStream(uint8_t id, ManetDecoder decoder, std::weak_ptr<TelemetryChannel> channel)
      : _id(id), _decoder(decoder), _channel(std::move(channel)) {}

  uint8_t messageId() const { return _id; }

  [[nodiscard]] Subscription listen(Listener onMessage, std::function<void()> onDone = {}) const {
    auto channel = _channel.lock();
    if (!channel || channel->closed()) {
      if (onDone) onDone();
      return {};
    }
    uint8_t id = _id;
    ManetDecoder decoder = _decoder;
    return channel->listen(
        [id, decoder, onMessage = std::move(onMessage)](const MessageInfo& info) {
          DecodedMessage decoded = decoder(info.payload.view());
          auto message = decoded.message ? messageAs<T>(*decoded.message) : nullptr;
          if (!message) {
            logDebug("DroneController.getTelemetryStream failed to deserialize message id=" + std::to_string(id) +
                     " as " + telemetryTypeName<T>());
            return;
          }
          onMessage(*message);
        },
        std::move(onDone));
  }

 private:
  uint8_t _id;
  ManetDecoder _decoder;
  std::weak_ptr<TelemetryChannel> _channel;
};
