/*
 * Carries out the two save orders of the settings records. Configuration and flight rules go
 * through a static coroutine that saves first and sets the state only on success, while a controls
 * mapping becomes the state before its save starts. The single-field edits copy the current state,
 * change the copy and hand the whole record to the same update call. After the save, each
 * coroutine checks a weak alive token before it touches the notifier or the reporter.
 */
#include "settings_notifiers.h"

#include <utility>

// ---- AppConfigNotifier ------------------------------------------------------------------

AppConfigNotifier::AppConfigNotifier(AppConfig initial, AppConfigDbService& db)
    : StateNotifier<AppConfig>(std::move(initial)), _db(db) {}

Task<Status> AppConfigNotifier::updateConfig(AppConfig config) {
  return saveThenSet(&_db, aliveToken(), this, std::move(config));
}

Task<Status> AppConfigNotifier::enableDeveloperMode() {
  // The edit is made on a copy, so the state keeps its old value until the save has succeeded.
  AppConfig next = state();
  next.developerModeEnabled = true;
  return updateConfig(std::move(next));
}

Task<Status> AppConfigNotifier::disableDeveloperMode() {
  AppConfig next = state();
  next.developerModeEnabled = false;
  return updateConfig(std::move(next));
}

Task<Status> AppConfigNotifier::updateLanguageCode(QString languageCode) {
  AppConfig next = state();
  next.languageCode = std::move(languageCode);
  return updateConfig(std::move(next));
}

Task<Status> AppConfigNotifier::resetToDefaults() { return updateConfig(AppConfig::defaults()); }

// Static, with all it needs passed in, because the notifier may be destroyed while the save is
// awaited; reading a member after that would touch freed memory.
Task<Status> AppConfigNotifier::saveThenSet(AppConfigDbService* db, std::weak_ptr<const bool> alive,
                                            AppConfigNotifier* self, AppConfig config) {
  // The record is passed without a move because setState needs it after the save.
  Status saved = co_await db->saveConfig(config);
  if (!saved.ok()) co_return saved;
  // The record was stored, so success is still the result although no notifier is left to update.
  if (alive.expired()) co_return saved;
  self->setState(std::move(config));
  co_return Status::success();
}

// ---- FlightRulesNotifier ----------------------------------------------------------------

FlightRulesNotifier::FlightRulesNotifier(FlightRules initial, FlightRulesDbService& db)
    : StateNotifier<FlightRules>(std::move(initial)), _db(db) {}

Task<Status> FlightRulesNotifier::updateRules(FlightRules rules) {
  return saveThenSet(&_db, aliveToken(), this, std::move(rules));
}

Task<Status> FlightRulesNotifier::resetToDefaults() { return updateRules(FlightRules::defaults()); }

Task<Status> FlightRulesNotifier::saveThenSet(FlightRulesDbService* db, std::weak_ptr<const bool> alive,
                                              FlightRulesNotifier* self, FlightRules rules) {
  Status saved = co_await db->saveRules(rules);
  if (!saved.ok()) co_return saved;
  if (alive.expired()) co_return saved;
  self->setState(std::move(rules));
  co_return Status::success();
}

// ---- ControlsMappingNotifier ------------------------------------------------------------

ControlsMappingNotifier::ControlsMappingNotifier(ControlsMapping initial, ControlsMappingDbService& db,
                                                 UserReporter& reporter)
    : StateNotifier<ControlsMapping>(std::move(initial)), _db(db), _reporter(reporter) {}

Task<> ControlsMappingNotifier::updateMapping(ControlsMapping mapping) {
  // setState takes a copy here, as the mapping itself is moved into the save on the next line.
  setState(mapping);
  return saveReporting(&_db, aliveToken(), &_reporter, std::move(mapping));
}

Task<> ControlsMappingNotifier::resetToDefaults() { return updateMapping(ControlsMapping::defaults()); }

Task<> ControlsMappingNotifier::saveReporting(ControlsMappingDbService* db, std::weak_ptr<const bool> alive,
                                              UserReporter* reporter, ControlsMapping mapping) {
  Status saved = co_await db->saveMapping(std::move(mapping));
  if (saved.ok()) co_return;
  // The reporter lives as long as the container that owns this notifier.
  if (alive.expired()) co_return;
  reporter->reportUserError(UserError("Failed to save controls mapping", saved.error()));
}
