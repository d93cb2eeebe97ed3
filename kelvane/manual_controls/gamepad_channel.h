#pragma once
// The native gamepad event channel: the host side that reads attached gamepads and
// delivers their changes as maps, on the one event loop:
//   {"method": "onAxisEvent",   "deviceId": int, "axisId": int,  "value": double}
//   {"method": "onButtonEvent", "deviceId": int, "keyCode": int, "action": "down"|"up"}
// The numbers it reports are written down in gamepad_numbers.h.

#include <functional>
#include <string>

#include <QVariant>

#include "common/async/stream.h"

class GamepadChannel {
 public:
  using EventHandler = std::function<void(const QVariant& event)>;
  using ErrorHandler = std::function<void(const std::string& error)>;
  virtual ~GamepadChannel() = default;
  // Events flow while the subscription lives. A host that cannot read gamepads reports
  // that once through onError and then delivers nothing; the subscription is still valid.
  [[nodiscard]] virtual Subscription listen(EventHandler onEvent, ErrorHandler onError) = 0;
};
