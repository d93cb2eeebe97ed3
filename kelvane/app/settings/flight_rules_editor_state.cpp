/*
 * Holds the flight rules form as the pilot edits it and stores it on request. The texts are filled
 * from the held rules and stay apart from them until saveForm() has read every field. Saving and
 * resetting then run as coroutines that may outlast the page, so they reach it through a QPointer
 * checked after the wait. A successful save asks the page to close, while a reset refills the form
 * and leaves it open.
 */
#include "kelvane/app/settings/flight_rules_editor_state.h"

#include "common/text/pilots_comma.h"
#include "kelvane/app/settings/flight_rules_form.h"
#include "kelvane/app/settings/settings_texts.h"

namespace {
constexpr char kFlightRulesContext[] = "FlightRulesPage";
}

FlightRulesEditorState::FlightRulesEditorState(FlightRulesNotifierProvider& rules, UserReporter& reporter,
                                               QObject* parent)
    : QObject(parent), _rules(rules), _reporter(reporter) {
  fillFrom(_rules.value());
}

// Emits nothing itself; a caller with a form already on show has to emit formChanged() afterwards.
void FlightRulesEditorState::fillFrom(const FlightRules& rules) {
  _safetyGap = formatRuleNumber(rules.safetyGapMeters);
  _defaultWait = formatRuleNumber(rules.defaultWaitSec);
  _warningDistance = formatRuleNumber(rules.warningDistanceMeters);
  _enableGeofence = rules.enableGeofence;
}

void FlightRulesEditorState::setText(QString& field, const QString& text) {
  // Writing the same text back raises no signal, so a view that answers formChanged() by setting
  // its text can't start a loop.
  if (field == text) return;
  field = text;
  emit formChanged();
}

void FlightRulesEditorState::setEnableGeofence(bool on) {
  if (_enableGeofence == on) return;
  _enableGeofence = on;
  emit formChanged();
}

// Checks the fields in order and stops at the first bad one, with one report and no store.
Task<> FlightRulesEditorState::saveForm() {
  struct Field {
    const QString& text;
    const char* name;
    // A pointer to the member lets one loop write each number to its own rule.
    double FlightRules::*key;
  };
  const Field fields[] = {
      {_safetyGap, "Safe altitude", &FlightRules::safetyGapMeters},
      {_defaultWait, "GoTo hover duration", &FlightRules::defaultWaitSec},
      {_warningDistance, "Restricted warning distance", &FlightRules::warningDistanceMeters},
  };
  // Starts from the held rules, so a rule that the form doesn't show keeps its value.
  FlightRules next = _rules.value();
  const decimal_text::Comma comma = pilotsComma();
  for (const Field& field : fields) {
    // Must come before the parse: where the comma groups thousands, such a text could be taken for
    // another number, so the pilot is asked to write it plainly.
    if (comma == decimal_text::Comma::groupsThousands && decimal_text::groupsThousands(field.text.toStdString())) {
      const QString name = settingsText(kFlightRulesContext, field.name);
      _reporter.reportUserErrorStr(settingsText(kFlightRulesContext, "%1: write 1000 or 1.5").arg(name));
      // Gives the caller a task that does nothing. The lambda captures nothing, so its coroutine
      // doesn't depend on the temporary closure.
      return []() -> Task<> { co_return; }();
    }
    const std::optional<double> value = parsePositiveRuleNumber(field.text);
    if (!value) {
      _reporter.reportUserErrorStr(
          settingsText(kFlightRulesContext, "%1 must be greater than 0").arg(settingsText(kFlightRulesContext, field.name)));
      return []() -> Task<> { co_return; }();
    }
    // Writes to the local copy, so a later bad field leaves the held rules untouched.
    next.*field.key = *value;
  }
  next.enableGeofence = _enableGeofence;
  return storeRules(QPointer<FlightRulesEditorState>(this), &_rules.notifier(), &_reporter, std::move(next));
}

Task<> FlightRulesEditorState::reset() {
  return storeDefaults(QPointer<FlightRulesEditorState>(this), &_rules.notifier(), &_reporter);
}

// Takes all it needs as parameters, because the page may be deleted during the wait. The notifier
// and the reporter are plain pointers and must outlive the task.
Task<> FlightRulesEditorState::storeRules(QPointer<FlightRulesEditorState> self, FlightRulesNotifier* notifier,
                                          UserReporter* reporter, FlightRules rules) {
  auto storing = notifier->updateRules(std::move(rules));
  Status stored = co_await std::move(storing);
  // A page that has gone, or has already asked to close, neither closes nor reports.
  if (!self || self->_closeRequested) co_return;
  if (!stored.ok()) {
    reporter->reportUserError(
        makeUserError(settingsText(kFlightRulesContext, "Failed to save Flight rules").toStdString(), stored.error()));
    // The close flag is still unset, so the pilot can correct the form and save again.
    co_return;
  }
  // Set before the signal, so a second save still in progress ends silently. The page isn't
  // touched after the signal, whose receiver may delete it.
  self->_closeRequested = true;
  emit self->closeRequested();
}

Task<> FlightRulesEditorState::storeDefaults(QPointer<FlightRulesEditorState> self, FlightRulesNotifier* notifier,
                                             UserReporter* reporter) {
  auto storing = notifier->resetToDefaults();
  Status stored = co_await std::move(storing);
  // A page that has gone, or has already asked to close, neither closes nor reports.
  if (!self || self->_closeRequested) co_return;
  if (!stored.ok()) {
    reporter->reportUserError(
        makeUserError(settingsText(kFlightRulesContext, "Failed to reset Flight rules").toStdString(), stored.error()));
    co_return;
  }
  // Reads the held rules after the reset has succeeded; on failure the typed texts stay.
  self->fillFrom(self->_rules.value());
  emit self->formChanged();
}
