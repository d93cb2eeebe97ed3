#pragma once
// KeyboardControlService: eight letter keys of the controls mapping give fixed stick
// values (full deflection with shift). The flight screen's key handlers feed it; the key
// repeat re-applies every held key, and so does the release of a held key: releasing one
// of two opposite keys gives the axis back to the other at once (an X server repeats only
// the key pressed last, so no repeat of the other one would come).
//
// The release of a held key takes effect only once it is known not to be the first half
// of an X server's repeat (HeldBackReleases, key_event.h): a key-down of the same key
// within that time is a key repeat, and the stick never leaves the key's value.
//
// Event loop only; the actor, the keyboard and the clock must outlive the service.

#include <map>
#include <string>
#include <vector>

#include "kelvane/storage/entities/controls_mapping.h"
#include "kelvane/manual_controls/key_event.h"
#include "kelvane/manual_controls/manual_control_actor.h"

class KeyboardControlService {
 public:
  KeyboardControlService(ManualControlActor& actor, const HardwareKeyboard& keyboard, Clock& clock);

  void start();
  void stop();
  bool enabled() const { return _enabled; }

  void updateMapping(const ControlsMapping& mapping);
  const ControlsMapping& mapping() const { return _mapping; }

  // The answers are whether the key is bound, also for a release held back.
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
  void releaseHeldKey(const KeyEvent& event);

  ManualControlActor& _actor;
  const HardwareKeyboard& _keyboard;
  std::vector<int64_t> _held;  // in the order of first press
  HeldBackReleases _releases;
  bool _enabled = false;
  ControlsMapping _mapping = ControlsMapping::defaults();
  std::map<std::string, KeyConfig> _bindings = buildKeyBindings(_mapping);
};
