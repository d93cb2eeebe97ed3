#pragma once
// The window's hardware keyboard as the control services see it.
//
// The shell installs one application-wide event filter that never consumes events and
// feeds every key press and release of the window into a KeyEventHub; the gamepad event
// service and the keyboard control read keys only through this interface, so tests drive
// them with synthetic events.
//
// Logical key ids: a letter key is the character code of its lower-case letter ("a" is
// 97); the two shift keys have the ids below; any other key is 2^32 + its Qt key code
// (printable ASCII keys other than letters keep their character code).

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "common/async/stream.h"

class QKeyEvent;

enum class KeyEventKind { down, repeat, up };

struct KeyEvent {
  KeyEventKind kind = KeyEventKind::down;
  int64_t physicalKey = 0;  // stable per physical key (the platform scan code)
  int64_t logicalKey = 0;   // see the header comment
  std::string label;        // what the key shows, for log lines

  static constexpr int64_t kShiftLeft = 0x200000102;
  static constexpr int64_t kShiftRight = 0x200000103;
  static bool isShiftKey(int64_t logicalKey) { return logicalKey == kShiftLeft || logicalKey == kShiftRight; }
};

class HardwareKeyboard {
 public:
  // Answer true when the event was handled; every handler sees every event anyway.
  using Handler = std::function<bool(const KeyEvent&)>;
  virtual ~HardwareKeyboard() = default;
  [[nodiscard]] virtual Subscription addHandler(Handler handler) = 0;
  // Left or right shift held.
  virtual bool isShiftPressed() const = 0;
};

// The dispatcher the shell's event filter feeds. Handlers are called in the order
// added, each with every event; the answer is whether any of them handled it.
class KeyEventHub : public HardwareKeyboard {
 public:
  Subscription addHandler(Handler handler) override;
  bool isShiftPressed() const override { return !_shiftsHeld.empty(); }

  // One event as the window reports it. A press with autoRepeat is a key repeat; an
  // auto-repeated release (the toolkit's release before each repeated press) is ignored,
  // so a held key is never seen as released until it really is.
  bool press(int64_t physicalKey, int64_t logicalKey, std::string label, bool autoRepeat = false);
  bool release(int64_t physicalKey, int64_t logicalKey, std::string label, bool autoRepeat = false);
  bool dispatch(const KeyEvent& event);

  // Sends a key-up to every handler for each key pressed and not yet released, in the
  // reverse order of their presses, and clears the shift state. For the loss of the
  // window's keyboard: the releases then happen elsewhere and are never reported, and
  // each handler's own key state (button states, the shift modifier) must not stay held.
  void releaseAll();
  bool anyKeyHeld() const { return !_held.empty(); }

 private:
  struct Entry {
    Handler fn;
    bool active = true;
  };
  using Entries = std::vector<std::shared_ptr<Entry>>;
  std::shared_ptr<Entries> _handlers = std::make_shared<Entries>();
  std::set<int64_t> _shiftsHeld;
  // Keys down and not up, by (physical, logical) as the handlers key their states; in
  // the order of their first press.
  std::vector<KeyEvent> _held;
};

// A Qt key event in the hub's terms; none for an auto-repeated release and for event
// types other than key press and release.
struct QtKeyInput {
  bool press = true;
  bool autoRepeat = false;
  int64_t physicalKey = 0;
  int64_t logicalKey = 0;
  std::string label;
};
std::optional<QtKeyInput> keyInputFromQt(const QKeyEvent& event);
// The logical key id of a Qt key code (Qt::Key) with its native scan code (which tells
// the two shift keys apart).
int64_t logicalKeyFromQt(int qtKey, uint32_t nativeScanCode);
