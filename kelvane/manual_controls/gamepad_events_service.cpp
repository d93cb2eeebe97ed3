/*
 * Merges two inputs, maps from the native gamepad channel and hardware key events, into one stream
 * of GamepadEvent. initialize() connects both; native maps are checked field by field, and both
 * inputs end in a change filter that compares with the last emitted value held per device in
 * _devices. Only a real change updates that state and goes out on the stream. Bad input and
 * exceptions are logged and cost one event.
 */
#include "kelvane/manual_controls/gamepad_events_service.h"

#include <cmath>
#include <stdexcept>

#include "common/logger/logger.h"

namespace {

// A field of the wrong kind fails the whole event (caught and logged by the caller).
struct FieldKindError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool isIntegerKind(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

int64_t integerField(const QVariant& v, const char* name) {
  // The kind is checked first because QVariant would convert quietly: the text "5" would become 5,
  // and "x" would become 0.
  if (!isIntegerKind(v)) throw FieldKindError(std::string("'") + name + "' is not an integer");
  return v.toLongLong();
}

double numberField(const QVariant& v, const char* name) {
  // Whole numbers are accepted too, so an axis value that arrives as the integer 1 is read as 1.0.
  if (isIntegerKind(v)) return double(v.toLongLong());
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return v.toDouble();
  throw FieldKindError(std::string("'") + name + "' is not a number");
}

QString textField(const QVariant& v, const char* name) {
  if (v.typeId() != QMetaType::QString) throw FieldKindError(std::string("'") + name + "' is not a text");
  return v.toString();
}

}  // namespace

GamepadEventsService::GamepadEventsService(GamepadChannel* channel, HardwareKeyboard* keyboard)
    : _channel(channel), _keyboard(keyboard) {}

// Both handlers capture this, so neither may stay registered once the object is gone.
GamepadEventsService::~GamepadEventsService() {
  _keySub.cancel();
  _channelSub.cancel();
}

// Keeps the low 48 bits of the key and sets bit 48, so physical key 4 becomes 0x1000000000004.
// Every result is at least 2^48, far above small gamepad ids. Keys that differ only above bit 47
// would share an id.
int64_t GamepadEventsService::keyboardDeviceId(int64_t physicalKey) {
  return (int64_t(1) << 48) | (physicalKey & ((int64_t(1) << 48) - 1));
}

Status GamepadEventsService::initialize() {
  if (_initialized) return {};
  try {
    logInfo("Initializing GamepadService...");
    if (_keyboard) _keySub = _keyboard->addHandler([this](const KeyEvent& e) { return handleKeyEvent(e); });
    if (_channel) {
      _channelSub = _channel->listen([this](const QVariant& e) { handleNativeEvent(e); },
                                     [](const std::string& error) { logError("EventChannel error", error); });
    }
    // Set only after both connections succeed, so a failed attempt can be repeated.
    _initialized = true;
    logInfo("GamepadService successfully initialized with native manual_controls event support");
    return {};
  } catch (const std::exception& e) {
    // When listen throws, the key handler is already registered; cancelling both leaves nothing
    // half connected.
    _keySub.cancel();
    _channelSub.cancel();
    return makeInternalError(e.what());
  }
}

void GamepadEventsService::dispose() {
  logInfo("Stopping GamepadService...");
  // The inputs are cut before the stream closes, so neither handler can add to a closed stream.
  _keySub.cancel();
  _channelSub.cancel();
  _events->close();
  _devices.clear();
  _initialized = false;
  logInfo("GamepadService stopped");
}

// Creates an empty state at a device's first event. The reference stays valid when other devices
// are added, because std::map does not move its elements; dispose() ends it by clearing the map.
GamepadState& GamepadEventsService::stateOf(int64_t deviceId) {
  auto it = _devices.find(deviceId);
  if (it == _devices.end()) it = _devices.emplace(deviceId, GamepadState{deviceId, {}, {}}).first;
  return it->second;
}

void GamepadEventsService::handleNativeEvent(const QVariant& event) {
  // Anything but a map is dropped without a log line.
  if (event.typeId() != QMetaType::QVariantMap) return;
  try {
    const QVariantMap map = event.toMap();
    auto method = map.find(QStringLiteral("method"));
    if (method == map.end()) return;
    const QString name = textField(*method, "method");
    if (name == QLatin1String("onAxisEvent")) {
      auto d = map.find(QStringLiteral("deviceId")), a = map.find(QStringLiteral("axisId")),
           v = map.find(QStringLiteral("value"));
      // A missing field drops the event silently, while a field of the wrong kind throws below and
      // is logged.
      if (d == map.end() || a == map.end() || v == map.end()) return;
      int64_t device = integerField(*d, "deviceId");
      int64_t axis = integerField(*a, "axisId");
      double value = numberField(*v, "value");
      handleAxisChange(device, int(axis), value);
    } else if (name == QLatin1String("onButtonEvent")) {
      auto d = map.find(QStringLiteral("deviceId")), k = map.find(QStringLiteral("keyCode")),
           s = map.find(QStringLiteral("action"));
      if (d == map.end() || k == map.end() || s == map.end()) return;
      int64_t device = integerField(*d, "deviceId");
      int64_t key = integerField(*k, "keyCode");
      QString action = textField(*s, "action");
      logDebug("Native button event: device=" + std::to_string(device) + ", key=" + std::to_string(key) +
               ", action=" + action.toStdString());
      try {
        handleButtonChange(device, key, action == QLatin1String("down"), ButtonSource::gamepad);
      } catch (const std::exception& e) {
        logError("Native button event processing error", std::string(e.what()));
      }
    } else {
      logDebug("Unknown native manual_controls event method: " + name.toStdString());
    }
  } catch (const std::exception& e) {
    logError("Native event processing error", std::string(e.what()));
  }
}

void GamepadEventsService::handleAxisChange(int64_t deviceId, int axisId, double value) {
  try {
    GamepadState& state = stateOf(deviceId);
    auto it = state.axisStates.find(axisId);
    double previous = it == state.axisStates.end() ? 0.0 : it->second;
    // The distance is measured from the last emitted value, so slow movement adds up: after 0.5, a
    // value of 0.505 is held back and 0.512 goes out. Exactly 0 passes however small the step, so
    // a stick's return to rest is not lost. NaN fails both tests and is dropped.
    bool changed = value != previous && (std::fabs(value - previous) > kAxisThreshold || value == 0.0);
    if (!changed) return;
    auto axes = state.axisStates;
    axes[axisId] = value;
    // The new state is stored before the event goes out, so whatever the event sets off already
    // finds it.
    state = state.copyWith(std::move(axes));
    _events->add(GamepadEvent::axis(deviceId, axisId, value, previous));
  } catch (const std::exception& e) {
    logError("Axis event processing error", std::string(e.what()));
  }
}

void GamepadEventsService::handleButtonChange(int64_t deviceId, int64_t key, bool pressed, ButtonSource source) {
  GamepadState& state = stateOf(deviceId);
  auto it = state.buttonStates.find(key);
  // A button not seen before counts as released, so a release without an earlier press emits
  // nothing.
  double previous = (it != state.buttonStates.end() && it->second) ? 1.0 : 0.0;
  double value = pressed ? 1.0 : 0.0;
  if (value == previous) return;
  auto buttons = state.buttonStates;
  buttons[key] = pressed;
  state = state.copyWith(std::nullopt, std::move(buttons));
  GamepadEvent event = GamepadEvent::button(deviceId, key, value, previous, source);
  _events->add(event);
  logDebug("Gamepad button event: " + event.toString());
}

bool GamepadEventsService::handleKeyEvent(const KeyEvent& event) {
  // A key typed into text is no button: it neither presses one nor lets one go (a button
  // pressed before the typing began is let go by its own key's release, which is not typed).
  if (event.typed) return false;
  try {
    // Every kind except up counts as pressed, so further events of a key held down match the
    // stored state and emit nothing.
    handleButtonChange(keyboardDeviceId(event.physicalKey), event.logicalKey, event.kind != KeyEventKind::up,
                       ButtonSource::keyboard);
  } catch (const std::exception& e) {
    logError("Key event processing error", std::string(e.what()));
  }
  // Returned after an exception as well, so an error here does not keep the key from other
  // handlers.
  return false;
}
