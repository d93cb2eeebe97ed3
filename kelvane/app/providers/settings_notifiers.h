#pragma once
// The settings notifiers: the only way the three persisted settings records change.
// Each starts from the record the service manager loaded (or seeded) at start-up and
// saves through the storage service it is given; the service manager and the screens
// listen to them through their holders (config_providers.h).
//
//   AppConfigNotifier, FlightRulesNotifier: save first; only a successful save makes the
//     given record (not the stored copy with its new updatedAt) the state. A failed save
//     is returned and the state stays.
//   ControlsMappingNotifier: the given mapping becomes the state at once, then it is
//     saved; a failed save is reported to the user ("Failed to save controls mapping")
//     and the new mapping stays in force for this run.
//
// Every operation returns a Task that has already done its synchronous part when the
// call returns. The storage services and the reporter must outlive the notifier; a
// notifier destroyed while a save runs is left alone when the save ends.

#include <QString>

#include "async/completer.h"
#include "entities/app_config.h"
#include "entities/controls_mapping.h"
#include "entities/flight_rules.h"
#include "error_providers.h"
#include "services/app_config_db_service.h"
#include "services/controls_mapping_db_service.h"
#include "services/flight_rules_db_service.h"
#include "state_holder.h"

class AppConfigNotifier : public StateNotifier<AppConfig> {
 public:
  AppConfigNotifier(AppConfig initial, AppConfigDbService& db);

  // Saves the configuration, then makes it the state. None, or the save's error.
  Task<Status> updateConfig(AppConfig config);
  Task<Status> enableDeveloperMode();
  Task<Status> disableDeveloperMode();
  // The empty code follows the system's language.
  Task<Status> updateLanguageCode(QString languageCode);
  // The default configuration (developer mode on, no language, 64 MiB log buffer...).
  Task<Status> resetToDefaults();

 private:
  static Task<Status> saveThenSet(AppConfigDbService* db, std::weak_ptr<const bool> alive, AppConfigNotifier* self,
                                  AppConfig config);
  AppConfigDbService& _db;
};

class FlightRulesNotifier : public StateNotifier<FlightRules> {
 public:
  FlightRulesNotifier(FlightRules initial, FlightRulesDbService& db);

  // Saves the rules, then makes them the state. None, or the save's error.
  Task<Status> updateRules(FlightRules rules);
  Task<Status> resetToDefaults();

 private:
  static Task<Status> saveThenSet(FlightRulesDbService* db, std::weak_ptr<const bool> alive, FlightRulesNotifier* self,
                                  FlightRules rules);
  FlightRulesDbService& _db;
};

class ControlsMappingNotifier : public StateNotifier<ControlsMapping> {
 public:
  ControlsMappingNotifier(ControlsMapping initial, ControlsMappingDbService& db, UserReporter& reporter);

  // The mapping becomes the state at once; then it is saved, and a failed save is
  // reported to the user. Ends when the save has ended.
  Task<> updateMapping(ControlsMapping mapping);
  Task<> resetToDefaults();

 private:
  static Task<> saveReporting(ControlsMappingDbService* db, std::weak_ptr<const bool> alive, UserReporter* reporter,
                              ControlsMapping mapping);
  ControlsMappingDbService& _db;
  UserReporter& _reporter;
};
