#include "kelvane/manual_controls/keyboard_control_service.h"

#include <algorithm>

#include "common/logger/logger.h"

KeyboardControlService::KeyboardControlService(ManualControlActor& actor, const HardwareKeyboard& keyboard,
                                               Clock& clock)
    : _actor(actor), _keyboard(keyboard), _releases(clock) {}

std::map<std::string, KeyConfig> KeyboardControlService::buildKeyBindings(const ControlsMapping& m) {
  const struct {
    const QString& letter;
    const char* axis;
    double value;
    double modifierValue;
  } rows[] = {
      {m.keyThrustUp, "thrust", 2900, 10000},    {m.keyThrustDown, "thrust", -2900, -10000},
      {m.keyYawLeft, "yaw", -2600, -10000},      {m.keyYawRight, "yaw", 2600, 10000},
      {m.keyRollLeft, "roll", -1300, -10000},    {m.keyRollRight, "roll", 1300, 10000},
      {m.keyPitchForward, "pitch", 1300, 10000}, {m.keyPitchBackward, "pitch", -1300, -10000},
  };
  std::map<std::string, KeyConfig> out;
  for (const auto& r : rows) out[r.letter.toStdString()] = KeyConfig{r.axis, r.value, "shift", r.modifierValue};
  return out;
}

void KeyboardControlService::start() {
  if (_enabled) return;
  _enabled = true;
  logInfo("KeyboardControl: Enabled");
}

void KeyboardControlService::stop() {
  if (!_enabled) return;
  _enabled = false;
  _held.clear();
  _releases.dropAll();
  _actor.resetControls();
  logInfo("KeyboardControl: Disabled");
}

void KeyboardControlService::updateMapping(const ControlsMapping& mapping) {
  _mapping = mapping;
  std::map<std::string, KeyConfig> next = buildKeyBindings(_mapping);
  // A key held through the change would be released under its new binding, leaving the
  // stick of its old one deflected: the old stick is let go now, and the key flies what
  // it is bound to from here on.
  std::vector<KeyConfig> releasing;
  for (int64_t key : _held) {
    const KeyConfig* old = bindingOf(key);
    if (!old) continue;
    auto now = next.find(std::string(1, char(key)));
    if (now == next.end() || now->second != *old) releasing.push_back(*old);
  }
  _bindings = std::move(next);
  const bool shift = _keyboard.isShiftPressed();
  for (const KeyConfig& old : releasing) _actor.applyKeyConfig(old, shift, false);
  if (!releasing.empty()) handleKeyRepeat();
}

const KeyConfig* KeyboardControlService::bindingOf(int64_t key) const {
  if (key < 'a' || key > 'z') return nullptr;
  auto it = _bindings.find(std::string(1, char(key)));
  return it == _bindings.end() ? nullptr : &it->second;
}

bool KeyboardControlService::processKey(const KeyEvent& event, bool pressed) {
  const KeyConfig* binding = bindingOf(event.logicalKey);
  if (!binding) return false;
  bool shift = _keyboard.isShiftPressed();
  KeyConfig config = *binding;  // the actor may lead to a mapping change meanwhile
  _actor.applyKeyConfig(config, shift, pressed);
  if (pressed) logDebug("Key pressed: " + event.label + " (shift: " + (shift ? "true" : "false") + ")");
  return true;
}

bool KeyboardControlService::handleKeyDown(const KeyEvent& event) {
  if (!_enabled) return false;
  if (_releases.cancelledByPress(event.physicalKey, event.logicalKey)) {
    handleKeyRepeat();  // the second half of a repeat: the key never left
    return bindingOf(event.logicalKey) != nullptr;
  }
  if (std::find(_held.begin(), _held.end(), event.logicalKey) == _held.end()) _held.push_back(event.logicalKey);
  return processKey(event, true);
}

bool KeyboardControlService::handleKeyUp(const KeyEvent& event) {
  if (!_enabled) return false;
  if (std::find(_held.begin(), _held.end(), event.logicalKey) == _held.end()) return processKey(event, false);
  _releases.hold(event.physicalKey, event.logicalKey, [this, event] { releaseHeldKey(event); });
  return bindingOf(event.logicalKey) != nullptr;
}

// The released key's axis goes to 0, then every key still held is applied again, as a
// repeat would: an X server repeats only the key pressed last, so a key still held under
// one let go (the opposite key of its axis) has no repeat of its own to come.
void KeyboardControlService::releaseHeldKey(const KeyEvent& event) {
  if (!_enabled) return;
  std::erase(_held, event.logicalKey);
  (void)processKey(event, false);
  handleKeyRepeat();
}

void KeyboardControlService::handleKeyRepeat() {
  if (!_enabled || _held.empty()) return;
  bool shift = _keyboard.isShiftPressed();
  auto held = _held;
  for (int64_t key : held) {
    if (KeyEvent::isShiftKey(key)) continue;
    const KeyConfig* binding = bindingOf(key);
    if (!binding) continue;
    KeyConfig config = *binding;
    _actor.applyKeyConfig(config, shift, true);
  }
}

void KeyboardControlService::resetPressedKeys() {
  _releases.dropAll();
  if (_held.empty()) return;
  _held.clear();
  _actor.resetControls();
  logInfo("KeyboardControl: pressed-key state reset (focus lost)");
}
