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
// AppConfigNotifier and FlightRulesNotifier run their operations one after another, in
// the order they were called: an operation starts when the one before it has ended
// (saved or failed), and one that derives its record from the state (developer mode,
// language, the ...With forms) derives it then, from the newest state. So overlapping
// changes never undo each other, in the state nor in the table. The controls mapping
// needs no such turn: its state is set at once, so the next operation already copies the
// newest mapping, and its saves reach the database's one worker in call order.
//
// Every operation returns a Task that has already done its synchronous part when the
// call returns (for a queued operation: none, it waits for its turn). The storage
// services and the reporter must outlive the notifier; a notifier destroyed while a save
// runs is left alone when the save ends, and an operation still waiting for its turn
// then ends with an error and saves nothing.

#include <functional>

#include <QString>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "kelvane/storage/entities/app_config.h"
#include "kelvane/storage/entities/controls_mapping.h"
#include "kelvane/storage/entities/flight_rules.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/storage/services/app_config_db_service.h"
#include "kelvane/storage/services/controls_mapping_db_service.h"
#include "kelvane/storage/services/flight_rules_db_service.h"
#include "kelvane/providers/state_holder.h"

// The turns of a notifier's operations: each waits until the one before it has ended.
class OperationTurns {
 public:
  struct Turn {
    Completer<Unit> previousEnded;
    Completer<Unit> ended;  // completed by the operation when it ends, whatever the outcome
  };
  Turn next();

 private:
  Completer<Unit> _lastEnded = ended();
  static Completer<Unit> ended();
};

class AppConfigNotifier : public StateNotifier<AppConfig> {
 public:
  // The record to save, made from the newest state when the operation's turn comes.
  using Change = std::function<AppConfig(const AppConfig& newest)>;

  AppConfigNotifier(AppConfig initial, AppConfigDbService& db);

  // Saves the configuration, then makes it the state. None, or the save's error.
  Task<Status> updateConfig(AppConfig config);
  // As updateConfig, with the record that change makes of the state at the operation's
  // turn: for callers that replace some fields and keep the others.
  Task<Status> updateConfigWith(Change change);
  Task<Status> enableDeveloperMode();
  Task<Status> disableDeveloperMode();
  // The empty code follows the system's language.
  Task<Status> updateLanguageCode(QString languageCode);
  // The default configuration (developer mode on, no language, 64 MiB log buffer...).
  Task<Status> resetToDefaults();

 private:
  static Task<Status> saveThenSet(AppConfigDbService* db, Lifetime::Token alive, AppConfigNotifier* self,
                                  OperationTurns::Turn turn, Change change);
  AppConfigDbService& _db;
  OperationTurns _turns;
};

class FlightRulesNotifier : public StateNotifier<FlightRules> {
 public:
  // The rules to save, made from the newest state when the operation's turn comes.
  using Change = std::function<FlightRules(const FlightRules& newest)>;

  FlightRulesNotifier(FlightRules initial, FlightRulesDbService& db);

  // Saves the rules, then makes them the state. None, or the save's error.
  Task<Status> updateRules(FlightRules rules);
  // As updateRules, with the rules that change makes of the state at the operation's turn.
  Task<Status> updateRulesWith(Change change);
  Task<Status> resetToDefaults();

 private:
  static Task<Status> saveThenSet(FlightRulesDbService* db, Lifetime::Token alive, FlightRulesNotifier* self,
                                  OperationTurns::Turn turn, Change change);
  FlightRulesDbService& _db;
  OperationTurns _turns;
};

class ControlsMappingNotifier : public StateNotifier<ControlsMapping> {
 public:
  ControlsMappingNotifier(ControlsMapping initial, ControlsMappingDbService& db, UserReporter& reporter);

  // The mapping becomes the state at once; then it is saved, and a failed save is
  // reported to the user. Ends when the save has ended.
  Task<> updateMapping(ControlsMapping mapping);
  Task<> resetToDefaults();

 private:
  static Task<> saveReporting(ControlsMappingDbService* db, Lifetime::Token alive, UserReporter* reporter,
                              ControlsMapping mapping);
  ControlsMappingDbService& _db;
  UserReporter& _reporter;
};
