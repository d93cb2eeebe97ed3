#pragma once
// GamepadEventsService: one stream of GamepadEvent from the native gamepad channel and
// the window's hardware keys (any key can be bound like a gamepad button). It keeps the
// last emitted value of every axis and button per device and emits only real changes:
// an axis when it moved more than 0.01 from the last emitted value or returned exactly
// to 0, a button when its pressed state changed.
//
// Keyboard keys: the device id is derived from the physical key (each physical key keeps
// a state of its own), the key is the logical key id; the handler never handles a key,
// so it still reaches every other handler of the window. A key typed into text (KeyEvent's
// typed, key_event.h) is no button event.
//
// Event loop only. The channel and keyboard are not owned and must outlive the service
// (or its dispose()).

#include <map>

#include <QVariant>

#include "common/async/stream.h"
#include "common/errors/result.h"
#include "kelvane/manual_controls/gamepad_channel.h"
#include "kelvane/manual_controls/gamepad_event.h"
#include "kelvane/manual_controls/key_event.h"

class GamepadEventsService {
 public:
  static constexpr double kAxisThreshold = 0.01;

  // Either source may be null (no gamepad layer, or no window keyboard).
  GamepadEventsService(GamepadChannel* channel, HardwareKeyboard* keyboard);
  ~GamepadEventsService();
  GamepadEventsService(const GamepadEventsService&) = delete;
  GamepadEventsService& operator=(const GamepadEventsService&) = delete;

  // Registers the key handler and subscribes to the channel; nothing when already done.
  Status initialize();
  bool initialized() const { return _initialized; }
  BroadcastStream<GamepadEvent>& events() { return *_events; }
  // Removes the key handler, cancels the channel subscription, closes the stream and
  // forgets the device states. Synchronous: done when it returns.
  void dispose();

  // The two inputs, public so that the channel and keyboard glue (and tests) call them.
  void handleNativeEvent(const QVariant& event);
  bool handleKeyEvent(const KeyEvent& event);  // always false: never consumes a key

  // The device id of a physical keyboard key (kept apart from gamepad instance ids).
  static int64_t keyboardDeviceId(int64_t physicalKey);

 private:
  GamepadState& stateOf(int64_t deviceId);
  void handleAxisChange(int64_t deviceId, int axisId, double value);
  void handleButtonChange(int64_t deviceId, int64_t key, bool pressed, ButtonSource source);

  GamepadChannel* _channel;
  HardwareKeyboard* _keyboard;
  std::unique_ptr<BroadcastStream<GamepadEvent>> _events = std::make_unique<BroadcastStream<GamepadEvent>>();
  std::map<int64_t, GamepadState> _devices;
  Subscription _channelSub;
  Subscription _keySub;
  bool _initialized = false;
};
