#pragma once
// KeyboardControlService: eight letter keys of the controls mapping give fixed stick
// values (full deflection with shift). The flight screen's key handlers feed it; the key
// repeat re-applies every held key, so releasing one of two opposite keys lets the other
// take over at the next repeat.
//
// Event loop only; the actor and the keyboard must outlive the service.

#include <map>
#include <string>
#include <vector>

#include "kelvane/storage/entities/controls_mapping.h"
#include "kelvane/manual_controls/key_event.h"
#include "kelvane/manual_controls/manual_control_actor.h"

class KeyboardControlService {
 public:
  KeyboardControlService(ManualControlActor& actor, const HardwareKeyboard& keyboard);

  void start();
  void stop();
  bool enabled() const { return _enabled; }

  void updateMapping(const ControlsMapping& mapping);
  const ControlsMapping& mapping() const { return _mapping; }

  bool handleKeyDown(const KeyEvent& event);
  bool handleKeyUp(const KeyEvent& event);
  void handleKeyRepeat();
  void resetPressedKeys();

  // The letter -> binding table of a mapping (a later row wins a shared letter).
  static std::map<std::string, KeyConfig> buildKeyBindings(const ControlsMapping& mapping);
  const std::vector<int64_t>& heldKeys() const { return _held; }

 private:
  const KeyConfig* bindingOf(int64_t logicalKey) const;
  bool processKey(const KeyEvent& event, bool pressed);

  ManualControlActor& _actor;
  const HardwareKeyboard& _keyboard;
  std::vector<int64_t> _held;  // in the order of first press
  bool _enabled = false;
  ControlsMapping _mapping = ControlsMapping::defaults();
  std::map<std::string, KeyConfig> _bindings = buildKeyBindings(_mapping);
};
