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
//
// A letter key is one whose layout types a Latin letter, or, when it types a character
// of another script (an Arabic or Cyrillic letter, or the vowel mark an Arabic key types
// with shift), one that stands where a US keyboard has a letter: the pilot's flight keys
// stay where they are when the keyboard is switched to Arabic, as a desktop's shortcuts
// do. A held key's repeats and release are the key it was pressed as.
//
// Typed keys: a key pressed while the window's focus is on a field that takes text (a
// search box, a fence's name, a number being edited), or while a key capture waits for
// the letter to bind, types; it commands nothing (no button, no stick), and its repeats
// and release are typed as its press was. A key pressed outside text stays a command key
// until its release, wherever the focus goes meanwhile, so that no button is left held.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "common/async/stream.h"
#include "common/time/monotonic_clock.h"

class QKeyEvent;
class QWindow;

enum class KeyEventKind { down, repeat, up };

struct KeyEvent {
  KeyEventKind kind = KeyEventKind::down;
  int64_t physicalKey = 0;  // stable per physical key (the platform scan code)
  int64_t logicalKey = 0;   // see the header comment
  std::string label;        // what the key shows, for log lines
  bool typed = false;       // the key types text (see the header comment): it commands nothing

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
  // While the subscription lives, every key pressed is typed: for a key capture that takes
  // the next letter as the one to bind.
  [[nodiscard]] virtual Subscription holdForTyping() = 0;
};

// The key each physical key was pressed as, the one rule by which a held key's repeats
// and release are the key it was pressed as: whatever the physical key types by then
// (shift turns an Arabic letter into a mark or a bracket, another layout another letter),
// while the key it was pressed as is held, its events are that key, so a flight key or a
// button is never released as another key and left held. Whether that key is still held
// is the owner's to say: the one that holds keys (the hub, a keyboard control holding its
// releases back) answers through `isHeld`.
class PressedAs {
 public:
  using IsHeld = std::function<bool(int64_t logicalKey)>;

  // The key the physical key was last pressed as, when isHeld says it is still held.
  std::optional<int64_t> heldAs(int64_t physicalKey, const IsHeld& isHeld) const;
  // The key an event of the physical key, typing logicalKey, is: heldAs, or else
  // logicalKey, which a press then remembers as the key it was pressed as.
  int64_t keyOf(bool press, int64_t physicalKey, int64_t logicalKey, const IsHeld& isHeld);
  void clear() { _pressedAs.clear(); }

 private:
  std::map<int64_t, int64_t> _pressedAs;
};

// The releases of held keys, each held back until it is known to be one.
//
// An X server repeats a held key as a release followed at once by a press of the same
// key, and the toolkit flags the pair as a repeat only when it already has the press in
// hand as it reads the release (Qt's xcb plugin looks ahead in its queue; on a busy
// machine, or on Xvfb, the press often comes a moment later). So an unflagged release is
// held back for kRepeatPairWithin: a press of the same key within that time cancels it
// (the key never left, and that press is a repeat); otherwise it is delivered when the
// time is up. The price is that a real release reaches its consumer kRepeatPairWithin
// late; the window system offers no earlier sign of which of the two a release is. The
// bound is far above the moment between the two halves of a repeat and far below any
// pilot's release and press of a key (100 ms and more).
//
// Event loop only; `deliver` runs from the clock's timer, never from hold() itself.
class HeldBackReleases {
 public:
  static constexpr Millis kRepeatPairWithin{60};

  explicit HeldBackReleases(Clock& clock) : _clock(clock) {}

  // Holds back the release of a key; a second release of a key already held back
  // replaces the first (its deliver is dropped, the time restarts).
  void hold(int64_t physicalKey, int64_t logicalKey, std::function<void()> deliver);
  // A press of a key: true when it cancels a held-back release of that key.
  bool cancelledByPress(int64_t physicalKey, int64_t logicalKey);
  bool holding(int64_t physicalKey, int64_t logicalKey) const;
  // Forgets every held-back release without delivering it.
  void dropAll() { _held.clear(); }

 private:
  struct Held {
    int64_t physicalKey;
    int64_t logicalKey;
    Timer timer;
  };
  std::vector<Held>::iterator find(int64_t physicalKey, int64_t logicalKey);
  Clock& _clock;
  std::vector<Held> _held;
};

// The dispatcher the shell's event filter feeds. Handlers are called in the order
// added, each with every event; the answer is whether any of them handled it.
class KeyEventHub : public HardwareKeyboard {
 public:
  explicit KeyEventHub(Clock& clock) : _releases(clock) {}

  Subscription addHandler(Handler handler) override;
  bool isShiftPressed() const override { return !_shiftsHeld.empty(); }
  Subscription holdForTyping() override;

  // One event as the window reports it. A press with autoRepeat is a key repeat; an
  // auto-repeated release (the toolkit's release before each repeated press) is ignored,
  // so a held key is never seen as released until it really is. An unflagged release of
  // a held key reaches the handlers only once HeldBackReleases has ruled out a repeat
  // (the shift state stays held until then); the press that rules it in is dispatched as
  // a repeat. A release of a key not held is dispatched at once. intoText: the window's
  // focus takes text (focusTakesText); a press is typed then, or while a typing hold lives.
  bool press(int64_t physicalKey, int64_t logicalKey, std::string label, bool autoRepeat = false,
             bool intoText = false);
  bool release(int64_t physicalKey, int64_t logicalKey, std::string label, bool autoRepeat = false);
  bool dispatch(const KeyEvent& event);

  // Sends a key-up to every handler for each key pressed and not yet released (held-back
  // releases included), in the reverse order of their presses, and clears the shift
  // state. For the loss of the window's keyboard: the releases then happen elsewhere and
  // are never reported, and each handler's own key state (button states, the shift
  // modifier) must not stay held.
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
  HeldBackReleases _releases;
  PressedAs _pressedAs;
  std::shared_ptr<int> _typingHolds = std::make_shared<int>(0);

  // Whether the key pressed at that physical key as logicalKey is held.
  PressedAs::IsHeld heldAt(int64_t physicalKey) const;
  // The held key of that physical key pressed as logicalKey; null when it is not held.
  const KeyEvent* heldEntry(int64_t physicalKey, int64_t logicalKey) const;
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
// How a platform numbers its keys in QKeyEvent::nativeScanCode: the X keyboard
// extension's key codes (X11 and Wayland: the evdev code + 8) or the PC set-1 scan
// codes (Windows).
enum class ScanCodes { xkb, pcSet1 };
// The scan codes of the platform the application runs on.
ScanCodes platformScanCodes();
// The Latin letter ('a' to 'z') that a US keyboard types at the key with this scan code,
// or 0 for a key that is no letter there.
char usLetterAtScanCode(uint32_t nativeScanCode, ScanCodes codes);
// Whether the object that has the window's keyboard focus takes typed text: it answers
// the input method's "enabled" query (an editable text field does; a read-only text, a
// button or the flight screen itself does not). False without a window or a focus.
bool focusTakesText(QWindow* window);
// The logical key id of a Qt key code (Qt::Key) with its native scan code (which tells
// the two shift keys apart, and places a letter of another script).
int64_t logicalKeyFromQt(int qtKey, uint32_t nativeScanCode, ScanCodes codes = platformScanCodes());
