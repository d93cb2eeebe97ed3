#pragma once
// ControlsMappingState: the controls mapping page's state (route "/controls").
//
// The page edits the one ControlsMapping of controlsMappingNotifierProvider; every change
// is applied at once, with no save step: a copy of the holder's current mapping with the
// one field replaced goes to ControlsMappingNotifier::updateMapping (not awaited: the
// holder takes it at once, a failed store is reported by the notifier), then the saved
// indicator shows for 2 s (each change restarts the 2 s, whether or not storing works).
// "Reset defaults" awaits the notifier's reset, then every field shows the value in force
// (a refused or unapplied text is gone) and the indicator shows. An id that names no
// field changes nothing; an empty axis text changes nothing and shows nothing; an axis
// text that is no whole number of its field (parseAxisText) changes nothing and shows
// the row's errorText, and a sensitivity text that is no number in the range changes
// nothing and shows sensitivityError (where the station's language groups thousands with
// a comma, a text with a comma before three digits, "1,000", shows "Write 1000 or 1.5"),
// each until the field is edited again or shows the value in force.
//
// Three waits, each independent of the other two and each ended by its result, its
// cancel or a 5 s time-out:
//   key capture   startListening(id): the next key-down of a letter (logical id 97..122,
//                 whatever the shift state) binds that letter; Esc cancels; every other
//                 key (modifiers included) is ignored and the wait goes on. Keys come from
//                 the window's keyboard (the handler never consumes a key) or onKeyEvent.
//                 While the wait runs the keyboard's keys are typed (holdForTyping): the
//                 key pressed to be bound commands nothing it is bound to already.
//   axis detect   startAxisDetect(id): listens to the gamepad events; the first axis event
//                 with an axis id of 0 or more and a magnitude of 0.3 or more binds its
//                 axis id; button events are ignored.
//   button detect startButtonDetect(id): the first button press (value exactly 1.0, with
//                 a key) binds the key's whole id (a keyboard key that is not printable
//                 has an id beyond 32 bits) with the event's source, a gamepad's button
//                 or a keyboard key; releases and axis events are ignored.
// Starting a wait of a kind ends the running wait of that kind without a result.
//
// Rows: every text and flag a row shows is decided here (ControlsMappingRow); a row
// notifies only when what it shows changes.
//
// Field texts: the sensitivity text and each axis row's text are what the pilot typed,
// kept whole; they are applied by applySensitivityText / applyAxisText,
// and replaced when the stored value changes unless they already show it.
//
// dispose() (or destruction) is the page closing: every timer and subscription is
// cancelled and nothing is changed or shown afterwards. The holder, the gamepad service,
// the keyboard and the clock must outlive this state (or its dispose()). Event loop only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QQmlListProperty>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <vector>

#include "common/async/completer.h"
#include "common/async/stream.h"
#include "kelvane/app/settings/controls_mapping/controls_mapping_rows.h"
#include "kelvane/providers/config_providers.h"
#include "kelvane/manual_controls/gamepad_events_service.h"
#include "kelvane/manual_controls/key_event.h"
#include "common/time/monotonic_clock.h"

// The page's texts in the active language (translation context "ControlsMappingPage").
QString controlsMappingText(const char* sourceText);

class ControlsMappingState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by its page state.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString resetText READ resetText CONSTANT)
  Q_PROPERTY(QString savedText READ savedText CONSTANT)
  Q_PROPERTY(QString sensitivityUnitText READ sensitivityUnitText CONSTANT)
  Q_PROPERTY(QQmlListProperty<ControlsMappingSection> sections READ sectionList CONSTANT)
  Q_PROPERTY(bool saved READ saved NOTIFY savedChanged)
  Q_PROPERTY(QString sensitivityError READ sensitivityError NOTIFY sensitivityErrorChanged)

 public:
  static constexpr Millis kSavedFor{2000};
  static constexpr Millis kWaitFor{5000};
  static constexpr double kAxisDetectMagnitude = 0.3;
  static constexpr int64_t kEscapeKey = (int64_t(1) << 32) + 0x01000000;  // Qt::Key_Escape

  // gamepad and keyboard may be null (no gamepad events; keys only through onKeyEvent).
  ControlsMappingState(ControlsMappingNotifierProvider& mapping, GamepadEventsService* gamepad,
                       HardwareKeyboard* keyboard, Clock& clock, QObject* parent = nullptr);
  ~ControlsMappingState() override;

  QString title() const;
  QString resetText() const;
  QString savedText() const;  // "Saved ✓"
  QString sensitivityUnitText() const;
  // The six sections in the page's order, each with its rows (controls_mapping_rows.h);
  // made once with the state, in the language of that moment.
  const std::vector<ControlsMappingSection*>& sections() const { return _sections; }
  QQmlListProperty<ControlsMappingSection> sectionList() { return readOnlyList(this, _sections); }
  // The row of a binding id, "sensitivity" or a switch's id; null for another id.
  ControlsMappingRow* row(const QString& bindingId) const;

  bool saved() const { return _saved; }
  QString listeningId() const { return _listeningId; }
  QString axisDetectId() const { return _axisDetectId; }
  QString buttonDetectId() const { return _buttonDetectId; }

  // The key box of a key binding ("Press key…" while it waits, else the letter in upper
  // case) and the field text of an axis binding; empty for another id.
  QString keyText(const QString& id) const;
  QString axisText(const QString& id) const;

  QString sensitivityText() const { return _sensitivityText; }
  // The pilot's text, kept whole; an edit clears the error.
  void setSensitivityText(const QString& text);
  // The sensitivity field's refusal of the text last applied, or empty.
  QString sensitivityError() const { return _sensitivityError; }
  // The pilot's text of an axis row, kept whole; an edit clears the row's error. The kept
  // text (empty for an id of no axis).
  QString setAxisText(const QString& id, const QString& text);
  // An axis row's refusal of the text last applied, or empty.
  QString axisError(const QString& id) const;

  bool onscreenKeyboardEnabled() const { return current().onscreenKeyboardEnabled; }
  bool virtualGamepadEnabled() const { return current().virtualGamepadEnabled; }
  void setOnscreenKeyboardEnabled(bool on);
  void setVirtualGamepadEnabled(bool on);

  // The change operations (the rows' input comes here by the row's ids).
  void assignKey(const QString& id, const QString& letter);
  void updateGamepadAxis(const QString& id, const QString& text);
  void updateGamepadButton(const QString& id, const ButtonBinding& button);
  void clearButton(const QString& id) { updateGamepadButton(id, ButtonBinding::none()); }
  void toggleInvert(const QString& invertId);
  void updateCameraSensitivity(const QString& text);
  // A switch row's switch; an id that names no switch changes nothing.
  void setSwitch(const QString& id, bool on);
  // Editing of a field completed or submitted: applies its current text.
  void applySensitivityText() { updateCameraSensitivity(_sensitivityText); }
  void applyAxisText(const QString& id) { updateGamepadAxis(id, axisText(id)); }
  Q_INVOKABLE void resetToDefaults() { auto resetting = reset(); }
  Task<> reset();

  // The waits.
  void startListening(const QString& id);
  void cancelListening();
  void startAxisDetect(const QString& id);
  void cancelAxisDetect();
  void startButtonDetect(const QString& id);
  void cancelButtonDetect();
  // One key of the page; never consumes it (always false).
  bool onKeyEvent(const KeyEvent& event);

  // The page closes: cancels everything still running.
  Q_INVOKABLE void dispose();
  bool shown() const { return _shown; }

 signals:
  void savedChanged();
  void sensitivityErrorChanged();

 private:
  const ControlsMapping& current() const { return _mapping.value(); }
  void apply(const std::optional<ControlsMapping>& next);
  void showSaved();
  void setSaved(bool on);
  void setSensitivityError(const QString& text);
  // Every field shows the value in force, whatever was typed in it.
  void showMappingTexts();
  // Every row shows what it shows now (each notifies only when it differs).
  void refreshRows();
  ControlsMappingRowView viewOf(const ControlsMappingRow& row) const;
  void onMappingChanged(const ControlsMapping& previous, const ControlsMapping& next);
  void onAxisDetectEvent(const GamepadEvent& event);
  void onButtonDetectEvent(const GamepadEvent& event);
  static Task<> resetThenShow(QPointer<ControlsMappingState> self, ControlsMappingNotifier* notifier);

  ControlsMappingNotifierProvider& _mapping;
  GamepadEventsService* _gamepad;
  Clock& _clock;
  bool _shown = true;
  bool _saved = false;
  QString _sensitivityText;
  QString _sensitivityError;
  std::map<QString, QString> _axisTexts;
  std::map<QString, QString> _axisErrors;  // only refused rows
  QString _listeningId;
  QString _axisDetectId;
  QString _buttonDetectId;
  Timer _savedTimer;
  Timer _captureTimer;
  Timer _axisTimer;
  Timer _buttonTimer;
  Subscription _axisSub;
  Subscription _buttonSub;
  Subscription _keySub;
  HardwareKeyboard* _keyboard;
  Subscription _typing;  // while the key capture waits
  Subscription _mappingSub;
  std::vector<ControlsMappingSection*> _sections;  // children of this state
};
