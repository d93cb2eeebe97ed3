/*
 * Turns Qt key events into the hub's key events and passes them to the registered handlers. A
 * press settles which key it is, whether it repeats and whether it types, and then goes to
 * dispatch(), which updates the held keys before it calls the handlers. The release of a held key
 * waits in HeldBackReleases and reaches dispatch() from a timer, unless a press of the same key
 * cancels it first. The hub's list of held keys ties these steps together: a key stays in it while
 * its release is held back, so the press that follows is still recognised as the same key.
 */
#include "kelvane/manual_controls/key_event.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWindow>

#include <algorithm>
#include <string_view>
#include <utility>

std::vector<HeldBackReleases::Held>::iterator HeldBackReleases::find(int64_t physicalKey, int64_t logicalKey) {
  return std::find_if(_held.begin(), _held.end(), [&](const Held& h) {
    return h.physicalKey == physicalKey && h.logicalKey == logicalKey;
  });
}

void HeldBackReleases::hold(int64_t physicalKey, int64_t logicalKey, std::function<void()> deliver) {
  auto it = find(physicalKey, logicalKey);
  if (it != _held.end()) _held.erase(it);
  // The callback looks its entry up again by the two ids, because other holds and cancels move the
  // vector's elements while the timer runs.
  Timer timer = _clock.singleShot(kRepeatPairWithin, [this, physicalKey, logicalKey, deliver = std::move(deliver)] {
    // Forgotten first: the delivery may press or release keys (and hold again).
    auto self = find(physicalKey, logicalKey);
    if (self == _held.end()) return;
    std::function<void()> run = deliver;  // a handle may be dropped inside its own call
    _held.erase(self);
    run();
  });
  _held.push_back({physicalKey, logicalKey, std::move(timer)});
}

// A true answer also uses the entry up, so asking twice about one press gives false the second
// time.
bool HeldBackReleases::cancelledByPress(int64_t physicalKey, int64_t logicalKey) {
  auto it = find(physicalKey, logicalKey);
  if (it == _held.end()) return false;
  _held.erase(it);
  return true;
}

bool HeldBackReleases::holding(int64_t physicalKey, int64_t logicalKey) const {
  return std::any_of(_held.begin(), _held.end(), [&](const Held& h) {
    return h.physicalKey == physicalKey && h.logicalKey == logicalKey;
  });
}

// Nothing removes an entry when its key is released; isHeld is what rules out a stale one. It must
// be callable, as it is called whenever the physical key has an entry.
std::optional<int64_t> PressedAs::heldAs(int64_t physicalKey, const IsHeld& isHeld) const {
  auto pressed = _pressedAs.find(physicalKey);
  if (pressed == _pressedAs.end() || !isHeld(pressed->second)) return std::nullopt;
  return pressed->second;
}

// Example: a physical key pressed as 97 and still held answers 97 even when its event now says
// 123. Once it is up, a press with 123 replaces the 97, while a release with 123 is passed through
// and not remembered.
int64_t PressedAs::keyOf(bool press, int64_t physicalKey, int64_t logicalKey, const IsHeld& isHeld) {
  if (std::optional<int64_t> held = heldAs(physicalKey, isHeld)) return *held;
  if (press) _pressedAs.insert_or_assign(physicalKey, logicalKey);
  return logicalKey;
}

Subscription KeyEventHub::addHandler(Handler handler) {
  auto entry = std::make_shared<Entry>(Entry{std::move(handler), true});
  _handlers->push_back(entry);
  std::weak_ptr<Entries> list = _handlers;
  return Subscription([list, entry] {
    // Cleared before the entry leaves the list: a dispatch under way walks its own copy of the
    // list and skips the entry by this flag. The list is held weakly, so the subscription may
    // outlive the hub.
    entry->active = false;
    if (auto l = list.lock()) std::erase(*l, entry);
  });
}

PressedAs::IsHeld KeyEventHub::heldAt(int64_t physicalKey) const {
  return [this, physicalKey](int64_t logicalKey) {
    return std::any_of(_held.begin(), _held.end(), [&](const KeyEvent& k) {
      return k.physicalKey == physicalKey && k.logicalKey == logicalKey;
    });
  };
}

// A count rather than a flag, so holds may overlap: with two alive, ending one leaves 1 and
// presses are still typed.
Subscription KeyEventHub::holdForTyping() {
  ++*_typingHolds;
  std::weak_ptr<int> holds = _typingHolds;
  return Subscription([holds] {
    if (auto h = holds.lock()) --*h;
  });
}

// The pointer leads into _held and is good only until that vector changes, so callers read it
// before they dispatch.
const KeyEvent* KeyEventHub::heldEntry(int64_t physicalKey, int64_t logicalKey) const {
  auto it = std::find_if(_held.begin(), _held.end(), [&](const KeyEvent& k) {
    return k.physicalKey == physicalKey && k.logicalKey == logicalKey;
  });
  return it == _held.end() ? nullptr : &*it;
}

bool KeyEventHub::press(int64_t physicalKey, int64_t logicalKey, std::string label, bool autoRepeat,
                        bool intoText) {
  // Must come before the cancel and the lookup below, which both search by the id the key was
  // pressed as.
  logicalKey = _pressedAs.keyOf(true, physicalKey, logicalKey, heldAt(physicalKey));
  const bool repeat = autoRepeat || _releases.cancelledByPress(physicalKey, logicalKey);
  KeyEvent event{repeat ? KeyEventKind::repeat : KeyEventKind::down, physicalKey, logicalKey, std::move(label)};
  // A held key types, or commands, as its press did.
  const KeyEvent* held = heldEntry(physicalKey, logicalKey);
  event.typed = held ? held->typed : intoText || *_typingHolds > 0;
  return dispatch(event);
}

bool KeyEventHub::release(int64_t physicalKey, int64_t logicalKey, std::string label, bool autoRepeat) {
  if (autoRepeat) return false;
  const std::optional<int64_t> held = _pressedAs.heldAs(physicalKey, heldAt(physicalKey));
  KeyEvent up{KeyEventKind::up, physicalKey, held.value_or(logicalKey), std::move(label)};
  if (const KeyEvent* entry = heldEntry(physicalKey, up.logicalKey)) up.typed = entry->typed;
  if (!held) return dispatch(up);
  // The answer is false because no handler has seen the release yet. The event is captured by
  // value, with the typed flag its press had.
  _releases.hold(physicalKey, up.logicalKey, [this, up] { (void)dispatch(up); });
  return false;
}

bool KeyEventHub::dispatch(const KeyEvent& event) {
  if (KeyEvent::isShiftKey(event.logicalKey)) {
    // The shift state changes before the handlers run, so a handler that asks isShiftPressed()
    // gets the state after this event.
    if (event.kind == KeyEventKind::up) _shiftsHeld.erase(event.logicalKey);
    else _shiftsHeld.insert(event.logicalKey);
  }
  auto same = [&event](const KeyEvent& k) {
    return k.physicalKey == event.physicalKey && k.logicalKey == event.logicalKey;
  };
  // A repeat of a key already in the list adds nothing, which keeps the order of first presses and
  // the typed flag of the press.
  if (event.kind == KeyEventKind::up) std::erase_if(_held, same);
  else if (std::none_of(_held.begin(), _held.end(), same)) _held.push_back(event);
  bool handled = false;
  // The copy also keeps each entry alive while its function runs; a handler added meanwhile gets
  // its first call with the next event.
  auto handlers = *_handlers;  // handlers may remove themselves
  for (auto& h : handlers) {
    if (h->active && h->fn && h->fn(event)) handled = true;
  }
  return handled;
}

void KeyEventHub::releaseAll() {
  _releases.dropAll();  // their keys are still held, and are released below
  // Taken first: a handler may press or release keys while it is told.
  std::vector<KeyEvent> held = std::exchange(_held, {});
  // With shift pressed first and a letter second, the letter goes up first, while shift still
  // counts as held.
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    KeyEvent up = *it;
    up.kind = KeyEventKind::up;
    (void)dispatch(up);
  }
  _shiftsHeld.clear();
}

bool focusTakesText(QWindow* window) {
  QObject* focus = window ? window->focusObject() : nullptr;
  if (!focus) return false;
  QInputMethodQueryEvent query(Qt::ImEnabled);
  // sendEvent returns only after the object has handled the query. An object that leaves it
  // unanswered gives an invalid value, which reads as false.
  QCoreApplication::sendEvent(focus, &query);
  return query.value(Qt::ImEnabled).toBool();
}

ScanCodes platformScanCodes() {
  return QGuiApplication::platformName() == QLatin1String("windows") ? ScanCodes::pcSet1 : ScanCodes::xkb;
}

char usLetterAtScanCode(uint32_t nativeScanCode, ScanCodes codes) {
  // The three letter rows of a US keyboard, each a run of consecutive codes in both sets.
  struct Row {
    uint32_t xkbFirst;
    uint32_t pcSet1First;
    std::string_view letters;
  };
  static constexpr Row rows[] = {{24, 0x10, "qwertyuiop"}, {38, 0x1E, "asdfghjkl"}, {52, 0x2C, "zxcvbnm"}};
  for (const Row& row : rows) {
    const uint32_t first = codes == ScanCodes::xkb ? row.xkbFirst : row.pcSet1First;
    // Example: xkb 39 is offset 1 in the row from 38, so 's'. Code 34 is offset 10, past the ten
    // letters of the top row and below the next one, so the result is 0.
    if (nativeScanCode >= first && nativeScanCode - first < row.letters.size()) return row.letters[nativeScanCode - first];
  }
  return 0;
}

int64_t logicalKeyFromQt(int qtKey, uint32_t nativeScanCode, ScanCodes codes) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'a' + (qtKey - Qt::Key_A);
  // Qt names a key that types a character by the character's code (below Qt's codes of
  // function keys): one that types a character of another script (a letter, a mark or a
  // ligature: an Arabic key with shift types a vowel mark), where a US keyboard has a
  // letter, is that letter's key.
  if (qtKey >= 0x80 && qtKey < Qt::Key_Escape) {
    // Example: Qt key 1588, an Arabic letter, at xkb code 38 becomes 'a'. Where a US keyboard has
    // no letter, the key goes on to the last rule.
    if (char letter = usLetterAtScanCode(nativeScanCode, codes)) return letter;
  }
  // Shift must be caught before the last rule, which would give it an id that isShiftKey() does
  // not know.
  if (qtKey == Qt::Key_Shift) {
    // X11/evdev 62 and the PC set-1 code 0x36 are the right shift key.
    return (nativeScanCode == 62 || nativeScanCode == 0x36) ? KeyEvent::kShiftRight : KeyEvent::kShiftLeft;
  }
  if (qtKey >= 0x20 && qtKey < 0x7f) return qtKey;
  // Widened before the shift, since shifting a 32-bit int by 32 is undefined.
  return (int64_t(1) << 32) + qtKey;
}

std::optional<QtKeyInput> keyInputFromQt(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) return std::nullopt;
  QtKeyInput in;
  in.press = event.type() == QEvent::KeyPress;
  in.autoRepeat = event.isAutoRepeat();
  if (!in.press && in.autoRepeat) return std::nullopt;
  uint32_t scan = event.nativeScanCode();
  in.logicalKey = logicalKeyFromQt(event.key(), scan);
  // An event without a scan code uses its logical key as the physical one, so that different keys
  // do not all share physical key 0.
  in.physicalKey = scan != 0 ? int64_t(scan) : in.logicalKey;
  QString text = event.text();
  // With Ctrl held the text can be a control character; the key's name is shown instead.
  if (text.isEmpty() || !text.at(0).isPrint()) text = QKeySequence(event.key()).toString();
  in.label = text.toStdString();
  return in;
}
