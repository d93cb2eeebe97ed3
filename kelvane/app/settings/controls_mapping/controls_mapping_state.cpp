/*
 * Builds the mapping page's sections and rows, keeps the texts being typed, and turns the pilot's
 * input into new mappings. An edit copies the current mapping, changes one part and goes through
 * apply() to the notifier; the mapping's listener then brings the field texts into line and
 * refreshes the rows. Key capture, axis detection and button detection each hold their own waiting
 * id and timer, so one can run beside another. The _shown flag guards them all: once dispose()
 * clears it, input and late callbacks change nothing.
 */
#include "kelvane/app/settings/controls_mapping/controls_mapping_state.h"

#include <cmath>

#include <QCoreApplication>

#include "common/text/pilots_comma.h"
#include "kelvane/app/settings/controls_mapping/mapping_bindings.h"

// The context string must match the one in the QT_TRANSLATE_NOOP marks, or the lookup finds no
// translation and the source text is shown.
QString controlsMappingText(const char* sourceText) {
  return QCoreApplication::translate("ControlsMappingPage", sourceText);
}

namespace {

// Holds untranslated source texts; they are translated when the page state is built, so the shared
// table does not depend on the language.
struct SectionText {
  const char* caption;
  const char* hint;
  std::vector<const char*> rows;  // binding ids, or "sensitivity" / "onscreenKeyboard" / "virtualGamepad"
};

// The order here is the order on the page, for sections and for the rows inside them. The table is
// built once, on first use, and shared by later page states.
const std::vector<SectionText>& sectionTexts() {
  static const std::vector<SectionText> all = {
      {QT_TRANSLATE_NOOP("ControlsMappingPage", "Keyboard"),
       QT_TRANSLATE_NOOP("ControlsMappingPage",
                         "Click a binding then press any letter key (A–Z). Press Esc to cancel."),
       {"keyThrustUp", "keyThrustDown", "keyYawLeft", "keyYawRight", "keyRollLeft", "keyRollRight",
        "keyPitchForward", "keyPitchBackward", "onscreenKeyboard"}},
      {QT_TRANSLATE_NOOP("ControlsMappingPage", "Gamepad / Joystick — Flight"),
       QT_TRANSLATE_NOOP("ControlsMappingPage",
                         "Enter the axis ID or press 🎮 then move the joystick axis to detect it automatically. "
                         "Enable Invert if the axis direction is reversed."),
       {"axisYaw", "axisThrust", "axisRoll", "axisPitch"}},
      {QT_TRANSLATE_NOOP("ControlsMappingPage", "Gamepad / Joystick — Camera Gimbal"),
       QT_TRANSLATE_NOOP("ControlsMappingPage",
                         "Hold the Camera Mode button and move the right stick (roll/pitch) to pan and tilt the "
                         "camera. Alternatively, assign dedicated axes below. Press 🎮 to auto-detect by moving the "
                         "axis."),
       {"sensitivity", "axisCameraPan", "axisCameraTilt"}},
      {QT_TRANSLATE_NOOP("ControlsMappingPage", "Gamepad / Joystick — Camera Buttons"),
       QT_TRANSLATE_NOOP("ControlsMappingPage",
                         "Press 🎮 next to a binding then press the joystick button to assign it. Set to -1 to "
                         "disable."),
       {"buttonCameraMode", "buttonCameraAuto", "buttonZoomIn", "buttonZoomOut", "buttonTakePhoto"}},
      {QT_TRANSLATE_NOOP("ControlsMappingPage", "Gamepad / Joystick — Manual Drone Modes"),
       QT_TRANSLATE_NOOP("ControlsMappingPage",
                         "Press 🎮 next to a binding then press the joystick button to assign it."),
       {"buttonManualPosition", "buttonManualAltitude", "buttonManualAttitude"}},
      {QT_TRANSLATE_NOOP("ControlsMappingPage", "Virtual Gamepad"),
       QT_TRANSLATE_NOOP("ControlsMappingPage", "Show an on-screen joystick overlay on the map screen."),
       {"virtualGamepad"}},
  };
  return all;
}

// The binding labels, kept for the translation tools.
[[maybe_unused]] const char* const kLabels[] = {
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Thrust Up"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Thrust Down"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Yaw Left"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Yaw Right"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Roll Left"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Roll Right"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Pitch Forward"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Pitch Backward"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Yaw"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Thrust"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Roll"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Pitch"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Camera Pan"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Camera Tilt"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Camera Mode (modifier)"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Reset Camera"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Zoom In"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Zoom Out"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Take Photo"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Position mode"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Altitude mode"),
    QT_TRANSLATE_NOOP("ControlsMappingPage", "Attitude mode"),
};

ControlsMappingRow::Kind rowKind(BindingKind kind) {
  switch (kind) {
    case BindingKind::key: return ControlsMappingRow::Kind::Key;
    case BindingKind::axis: return ControlsMappingRow::Kind::Axis;
    case BindingKind::button: return ControlsMappingRow::Kind::Button;
  }
  // Reached only by a value outside the enum; the switch names no default.
  return ControlsMappingRow::Kind::Key;
}

// Tries the binding table first, then "sensitivity"; whatever remains becomes a switch row. An id
// misspelt in sectionTexts() therefore yields a switch labelled as the virtual gamepad instead of
// an error. The digits-only rule is set for axis bindings that are not camera axes.
ControlsMappingRow* makeRow(ControlsMappingState& page, const QString& id, QObject* parent) {
  if (const MappingBinding* b = findBinding(id))
    return new ControlsMappingRow(page, rowKind(b->kind), id, QString::fromLatin1(b->invertId),
                                  controlsMappingText(b->label), b->kind == BindingKind::axis && !b->cameraAxis,
                                  parent);
  if (id == QLatin1String("sensitivity"))
    return new ControlsMappingRow(page, ControlsMappingRow::Kind::Sensitivity, id, QString(),
                                  controlsMappingText(QT_TRANSLATE_NOOP("ControlsMappingPage", "Sensitivity")), false,
                                  parent);
  const QString label = id == QLatin1String("onscreenKeyboard")
                            ? controlsMappingText(QT_TRANSLATE_NOOP("ControlsMappingPage", "Enable on-screen keyboard"))
                            : controlsMappingText(QT_TRANSLATE_NOOP("ControlsMappingPage", "Enable Virtual Gamepad"));
  return new ControlsMappingRow(page, ControlsMappingRow::Kind::Switch, id, QString(), label, false, parent);
}

}  // namespace

ControlsMappingState::ControlsMappingState(ControlsMappingNotifierProvider& mapping, GamepadEventsService* gamepad,
                                           HardwareKeyboard* keyboard, Clock& clock, QObject* parent)
    : QObject(parent), _mapping(mapping), _gamepad(gamepad), _clock(clock), _keyboard(keyboard) {
  // The field texts are filled before the rows are first refreshed, because viewOf() reads them
  // rather than the mapping. An axis without a value starts as "0".
  _sensitivityText = formatSensitivity(current().cameraSensitivity);
  for (const MappingBinding& b : mappingBindings())
    if (b.kind == BindingKind::axis) {
      const QString id = QString::fromLatin1(b.id);
      // Gives every axis binding an entry. onMappingChanged() and showMappingTexts() walk this
      // map, so an axis left out here would not follow the mapping.
      _axisTexts[id] = QString::number(axisOf(current(), id).value_or(0));
    }
  for (const SectionText& s : sectionTexts()) {
    auto* section = new ControlsMappingSection(controlsMappingText(s.caption), controlsMappingText(s.hint), this);
    // Rows are children of their section and sections are children of this state, so the whole
    // tree is destroyed with it and the lists need no deletes.
    for (const char* id : s.rows) section->add(makeRow(*this, QString::fromLatin1(id), section));
    _sections.push_back(section);
  }
  refreshRows();
  // Subscribed once the rows and texts exist, since the callback uses both.
  _mappingSub = _mapping.listen(
      [this](const ControlsMapping& previous, const ControlsMapping& next) { onMappingChanged(previous, next); });
  // The handler stays registered for the life of the page state and ignores keys unless a row is
  // listening. Without a keyboard a row can still wait, but the wait ends by its timer.
  if (keyboard) _keySub = keyboard->addHandler([this](const KeyEvent& event) { return onKeyEvent(event); });
}

ControlsMappingState::~ControlsMappingState() { dispose(); }

// The flag falls first, so a callback that arrives during the cancelling already finds the page
// closed. The destructor calls this again after an earlier disposal, so each step must bear
// repeating. Rows are not refreshed and keep what they last showed.
void ControlsMappingState::dispose() {
  _shown = false;
  _keySub.cancel();
  _typing.cancel();
  _mappingSub.cancel();
  _axisSub.cancel();
  _buttonSub.cancel();
  _savedTimer.reset();
  _captureTimer.reset();
  _axisTimer.reset();
  _buttonTimer.reset();
}

QString ControlsMappingState::title() const {
  return controlsMappingText(QT_TRANSLATE_NOOP("ControlsMappingPage", "Controls Mapping"));
}
QString ControlsMappingState::resetText() const {
  return controlsMappingText(QT_TRANSLATE_NOOP("ControlsMappingPage", "Reset defaults"));
}
QString ControlsMappingState::savedText() const {
  return controlsMappingText(QT_TRANSLATE_NOOP("ControlsMappingPage", "Saved")) + QStringLiteral(" ✓");
}
// The range, numbers and units, reads left to right also inside right-to-left text
// (isolated).
QString ControlsMappingState::sensitivityUnitText() const {
  // U+2066 opens the left-to-right isolate and U+2069 closes it; the two must stay paired around
  // the range.
  return controlsMappingText(QT_TRANSLATE_NOOP("ControlsMappingPage", "deg / tick")) + QStringLiteral("  ") +
         QChar(0x2066) + QStringLiteral("(0.5 → 10°/s)") + QChar(0x2069);
}

// Searches the sections in page order and returns null for an id that has no row.
ControlsMappingRow* ControlsMappingState::row(const QString& bindingId) const {
  for (const ControlsMappingSection* section : _sections)
    for (ControlsMappingRow* r : section->rows())
      if (r->bindingId() == bindingId) return r;
  return nullptr;
}

QString ControlsMappingState::keyText(const QString& id) const {
  // The check for an empty _listeningId keeps a row with an empty id from looking as if it waits
  // when no capture is running. The axis and button checks in viewOf() follow the same pattern.
  if (!_listeningId.isEmpty() && id == _listeningId)
    return controlsMappingText(QT_TRANSLATE_NOOP("ControlsMappingPage", "Press key…"));
  // Upper case is for display: a binding held as "w" shows as "W", and one without a key shows an
  // empty box.
  return keyOf(current(), id).value_or(QString()).toUpper();
}

QString ControlsMappingState::axisText(const QString& id) const {
  auto it = _axisTexts.find(id);
  return it == _axisTexts.end() ? QString() : it->second;
}

// Starts from a default view and fills just the fields of the row's kind, so unused fields compare
// equal in show() and cause no signal.
ControlsMappingRowView ControlsMappingState::viewOf(const ControlsMappingRow& row) const {
  const QString& id = row.bindingId();
  ControlsMappingRowView view;
  switch (row.kind()) {
    case ControlsMappingRow::Kind::Key:
      view.keyText = keyText(id);
      view.waiting = !_listeningId.isEmpty() && id == _listeningId;
      break;
    case ControlsMappingRow::Kind::Axis:
      view.fieldText = axisText(id);
      view.errorText = axisError(id);
      view.detecting = !_axisDetectId.isEmpty() && id == _axisDetectId;
      view.inverted = invertOf(current(), row.invertId()).value_or(false);
      break;
    case ControlsMappingRow::Kind::Button: {
      const ButtonBinding button = buttonOf(current(), id).value_or(ButtonBinding::none());
      // The text shows what the mapping's inForce() returns for the binding, while the clear cross
      // goes by the binding itself, so the two need not agree.
      view.buttonText = buttonBoxText(current().inForce(button));
      view.clearable = button.bound();
      view.detecting = !_buttonDetectId.isEmpty() && id == _buttonDetectId;
      break;
    }
    case ControlsMappingRow::Kind::Sensitivity:
      view.fieldText = _sensitivityText;
      break;
    case ControlsMappingRow::Kind::Switch:
      view.checked = id == QLatin1String("onscreenKeyboard") ? onscreenKeyboardEnabled() : virtualGamepadEnabled();
      break;
  }
  return view;
}

// Recomputes every row, so callers need not work out which ones a change touches. Moving the
// capture from one key row to another, for example, alters two rows; the others compare equal and
// stay silent.
void ControlsMappingState::refreshRows() {
  for (ControlsMappingSection* section : _sections)
    for (ControlsMappingRow* r : section->rows()) r->show(viewOf(*r));
}

// The error goes before the comparison, so it disappears even when the text is unchanged.
void ControlsMappingState::setSensitivityText(const QString& text) {
  setSensitivityError(QString());
  if (text == _sensitivityText) return;
  _sensitivityText = text;
  refreshRows();
}

void ControlsMappingState::setSensitivityError(const QString& text) {
  if (text == _sensitivityError) return;
  _sensitivityError = text;
  emit sensitivityErrorChanged();
}

// The binding check comes before the map access because operator[] would add an entry for an
// unknown id. Editing also drops an earlier refusal, and the refresh runs when either the text or
// the error changed.
QString ControlsMappingState::setAxisText(const QString& id, const QString& text) {
  const MappingBinding* b = findBinding(id);
  if (!b || b->kind != BindingKind::axis) return QString();
  QString& field = _axisTexts[id];
  const bool refused = _axisErrors.erase(id) > 0;
  if (field != text || refused) {
    field = text;
    refreshRows();
  }
  return text;
}

QString ControlsMappingState::axisError(const QString& id) const {
  auto it = _axisErrors.find(id);
  return it == _axisErrors.end() ? QString() : it->second;
}

// Changes one flag on a full copy of the current mapping, so the other settings carry over.
void ControlsMappingState::setOnscreenKeyboardEnabled(bool on) {
  ControlsMapping next = current();
  next.onscreenKeyboardEnabled = on;
  apply(next);
}

void ControlsMappingState::setVirtualGamepadEnabled(bool on) {
  ControlsMapping next = current();
  next.virtualGamepadEnabled = on;
  apply(next);
}

void ControlsMappingState::setSwitch(const QString& id, bool on) {
  if (id == QLatin1String("onscreenKeyboard"))
    setOnscreenKeyboardEnabled(on);
  else if (id == QLatin1String("virtualGamepad"))
    setVirtualGamepadEnabled(on);
}

// withKey() may give no mapping, and apply() then does nothing; the other with… helpers are used
// the same way.
void ControlsMappingState::assignKey(const QString& id, const QString& letter) {
  apply(withKey(current(), id, letter));
}

void ControlsMappingState::updateGamepadAxis(const QString& id, const QString& text) {
  const MappingBinding* b = findBinding(id);
  if (!_shown || !b || b->kind != BindingKind::axis) return;
  // An emptied field is no answer yet: it neither changes the axis nor is refused.
  if (text.trimmed().isEmpty()) return;
  // Camera axes are parsed under their own rule, since for them a number below 0 stands for no
  // axis.
  const std::optional<int> axis = parseAxisText(text, b->cameraAxis);
  if (!axis) {
    // The refused text stays in the field with the message beside it, and the mapping is left as
    // it was.
    _axisErrors[id] = b->cameraAxis
                          ? controlsMappingText(QT_TRANSLATE_NOOP("ControlsMappingPage",
                                                                  "Enter a whole axis number (below 0: none)"))
                          : controlsMappingText(QT_TRANSLATE_NOOP("ControlsMappingPage",
                                                                  "Enter a whole axis number, 0 or more"));
    refreshRows();
    return;
  }
  // The error is dropped here and not left to onMappingChanged(), which clears it only when the
  // axis number differs. With 2 in force and 2 applied, it would see no difference and the message
  // would stay.
  if (_axisErrors.erase(id)) refreshRows();
  apply(withAxis(current(), id, *axis));
}

void ControlsMappingState::updateGamepadButton(const QString& id, const ButtonBinding& button) {
  apply(withButton(current(), id, button));
}

void ControlsMappingState::toggleInvert(const QString& invertId) { apply(withInvertToggled(current(), invertId)); }

void ControlsMappingState::updateCameraSensitivity(const QString& text) {
  if (!_shown) return;
  // Where the pilot's comma groups thousands, grouped text is refused before parsing, with a
  // message that shows how to write the number. Under another comma setting the text goes straight
  // to the parser.
  if (pilotsComma() == decimal_text::Comma::groupsThousands && decimal_text::groupsThousands(text.toStdString())) {
    setSensitivityError(controlsMappingText(QT_TRANSLATE_NOOP("ControlsMappingPage", "Write 1000 or 1.5")));
    return;
  }
  const std::optional<double> value = parseSensitivityText(text);
  if (!value) {
    setSensitivityError(
        controlsMappingText(QT_TRANSLATE_NOOP("ControlsMappingPage", "Enter a number above 0 and up to 10")));
    return;
  }
  // Cleared before applying, because a value equal to the one in force brings no sensitivity
  // change that would clear it.
  setSensitivityError(QString());
  ControlsMapping next = current();
  next.cameraSensitivity = *value;
  apply(next);
}

// The common way out for every edit except reset(). A missing mapping or a closed page ends here,
// so callers can pass a helper's result on unchecked. The saved mark appears without waiting for
// the store.
void ControlsMappingState::apply(const std::optional<ControlsMapping>& next) {
  if (!_shown || !next) return;
  // Not awaited: the holder takes the mapping at once; the notifier reports a failed store.
  auto storing = _mapping.notifier().updateMapping(*next);
  showSaved();
}

// Passes a guarded pointer and the notifier instead of relying on this, because the page may be
// destroyed while the reset is awaited. A null notifier tells the coroutine that the page is
// already closed.
Task<> ControlsMappingState::reset() {
  return resetThenShow(QPointer<ControlsMappingState>(this), _shown ? &_mapping.notifier() : nullptr);
}

Task<> ControlsMappingState::resetThenShow(QPointer<ControlsMappingState> self, ControlsMappingNotifier* notifier) {
  if (!notifier) co_return;  // the page has closed
  auto resetting = notifier->resetToDefaults();
  co_await std::move(resetting);
  // Both checks are needed: the pointer is null once the state is destroyed, while _shown is false
  // when it was disposed but still exists.
  if (!self || !self->_shown) co_return;
  // The defaults may equal what was in force: no change then replaces a typed text.
  self->showMappingTexts();
  self->showSaved();
}

// Overwrites every field with the mapping's values, including text typed but not applied, unlike
// onMappingChanged(), which touches just the fields whose value changed.
void ControlsMappingState::showMappingTexts() {
  _sensitivityText = formatSensitivity(current().cameraSensitivity);
  setSensitivityError(QString());
  for (auto& [id, text] : _axisTexts) text = QString::number(axisOf(current(), id).value_or(0));
  _axisErrors.clear();
  refreshRows();
}

void ControlsMappingState::showSaved() {
  if (!_shown) return;
  setSaved(true);
  // A further save replaces the running timer, so the mark stays for the full kSavedFor after the
  // latest one.
  _savedTimer = _clock.singleShot(kSavedFor, [this] {
    if (_shown) setSaved(false);
  });
}

void ControlsMappingState::setSaved(bool on) {
  if (_saved == on) return;
  _saved = on;
  emit savedChanged();
}

// Replaces a field's text only if its own value changed, so half-typed text elsewhere survives. If
// roll goes from 0 to 3 while the pilot is typing in the yaw field, roll becomes "3" and yaw keeps
// what was typed. A missing axis counts as 0 on both sides.
void ControlsMappingState::onMappingChanged(const ControlsMapping& previous, const ControlsMapping& next) {
  if (next.cameraSensitivity != previous.cameraSensitivity) {
    const QString text = formatSensitivity(next.cameraSensitivity);
    if (_sensitivityText != text) _sensitivityText = text;
    setSensitivityError(QString());
  }
  for (auto& [id, text] : _axisTexts) {
    const int before = axisOf(previous, id).value_or(0);
    const int after = axisOf(next, id).value_or(0);
    if (before != after) {
      text = QString::number(after);
      _axisErrors.erase(id);
    }
  }
  // Runs even if no text changed, because keys, buttons, inverts and switches are read from the
  // mapping itself.
  refreshRows();
}

// Key capture.

void ControlsMappingState::startListening(const QString& id) {
  // Pressing another key row during a capture moves the capture there and starts the wait afresh.
  // The typing hold is taken once and kept across such a move.
  if (!_shown) return;
  _listeningId = id;
  if (_keyboard && !_typing.active()) _typing = _keyboard->holdForTyping();
  _captureTimer = _clock.singleShot(kWaitFor, [this] { cancelListening(); });
  refreshRows();
}

void ControlsMappingState::cancelListening() {
  if (!_shown) return;
  _captureTimer.reset();
  // The hold is released before the check for an idle capture, so no path through here on an open
  // page leaves the keyboard held.
  _typing.cancel();
  if (_listeningId.isEmpty()) return;
  _listeningId.clear();
  refreshRows();
}

bool ControlsMappingState::onKeyEvent(const KeyEvent& event) {
  if (!_shown || _listeningId.isEmpty() || event.kind != KeyEventKind::down) return false;
  if (event.logicalKey == kEscapeKey) {
    cancelListening();
    return false;
  }
  // These are the codes of the letters a to z. Code 119, for instance, is passed on as "w", which
  // the row then shows as "W".
  if (event.logicalKey >= 97 && event.logicalKey <= 122) {
    const QString id = _listeningId;
    _captureTimer.reset();
    _typing.cancel();
    // The id is copied and then cleared before the key is assigned, so a refresh caused by the new
    // mapping shows the letter and not "Press key…". The refresh after it covers a key that
    // changes nothing, where the row must still stop waiting.
    _listeningId.clear();
    assignKey(id, QString(QChar(char16_t(event.logicalKey))));
    refreshRows();
  }
  // Shift, Control, Alt and every other key: the capture goes on.
  return false;
}

// Axis detection.

void ControlsMappingState::startAxisDetect(const QString& id) {
  // Ends any earlier axis wait first, so one subscription and one timer serve the latest row.
  // Without a gamepad the row still shows as detecting until the timer ends it.
  if (!_shown) return;
  _axisSub.cancel();
  _axisTimer.reset();
  _axisDetectId = id;
  if (_gamepad)
    _axisSub = _gamepad->events().listen([this](const GamepadEvent& event) { onAxisDetectEvent(event); });
  _axisTimer = _clock.singleShot(kWaitFor, [this] { cancelAxisDetect(); });
  refreshRows();
}

void ControlsMappingState::onAxisDetectEvent(const GamepadEvent& event) {
  if (!_shown || _axisDetectId.isEmpty()) return;
  if (event.type != GamepadEventType::axis) return;
  if (!event.axisId || *event.axisId < 0) return;
  // The magnitude counts, so pushing the axis either way is enough, while small drift is ignored.
  // Writing the test as a negated >= also rejects NaN, which a plain < would let through.
  if (!(std::fabs(event.value) >= kAxisDetectMagnitude)) return;
  const QString id = _axisDetectId;
  // Goes in as text, so a detected number meets the same parsing and messages as a typed one: axis
  // 3 arrives as "3".
  updateGamepadAxis(id, QString::number(*event.axisId));
  cancelAxisDetect();
}

// The subscription and timer end whatever the page's state; the check after them guards just the
// change to the rows.
void ControlsMappingState::cancelAxisDetect() {
  _axisSub.cancel();
  _axisTimer.reset();
  if (!_shown || _axisDetectId.isEmpty()) return;
  _axisDetectId.clear();
  refreshRows();
}

// Button detection.

void ControlsMappingState::startButtonDetect(const QString& id) {
  if (!_shown) return;
  _buttonSub.cancel();
  _buttonTimer.reset();
  // Kept apart from the axis wait's id, so starting one detection does not stop the other.
  _buttonDetectId = id;
  if (_gamepad)
    _buttonSub = _gamepad->events().listen([this](const GamepadEvent& event) { onButtonDetectEvent(event); });
  _buttonTimer = _clock.singleShot(kWaitFor, [this] { cancelButtonDetect(); });
  refreshRows();
}

void ControlsMappingState::onButtonDetectEvent(const GamepadEvent& event) {
  if (!_shown || _buttonDetectId.isEmpty()) return;
  if (event.type != GamepadEventType::button) return;
  // Counts a button event only at exactly 1.0 and with a key; any other value leaves the wait
  // running.
  if (event.value != 1.0 || !event.key) return;
  const QString id = _buttonDetectId;
  // The binding keeps the event's source along with its key. The first accepted press ends the
  // wait, so later presses do not rebind the row.
  updateGamepadButton(id, ButtonBinding{*event.key, event.source});
  cancelButtonDetect();
}

void ControlsMappingState::cancelButtonDetect() {
  _buttonSub.cancel();
  _buttonTimer.reset();
  if (!_shown || _buttonDetectId.isEmpty()) return;
  _buttonDetectId.clear();
  refreshRows();
}
