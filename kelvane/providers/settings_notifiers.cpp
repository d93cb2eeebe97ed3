/*
 * Changes the persisted settings records and saves them, in two ways. For the configuration and
 * the flight rules, a call takes a turn, waits for the turn before it, builds the record from the
 * state, saves it and only then sets it. The controls mapping is set first and saved after,
 * without turns. The saving coroutines are static and get a token as an argument, so one that
 * outlives its notifier can tell before touching it.
 */
#include "kelvane/providers/settings_notifiers.h"

#include <utility>

namespace {

// Ends the operation's turn when the operation's frame goes, on every path out of it: the
// next operation then starts (synchronously, inside this).
struct TurnEnd {
  Completer<Unit> ended;
  ~TurnEnd() { ended.complete(Unit{}); }
};

ErrorPtr notifierGone() { return makeInternalError("The settings were closed before the change could be saved"); }

}  // namespace

// ---- OperationTurns ---------------------------------------------------------------------

Completer<Unit> OperationTurns::ended() {
  // Already complete, so a notifier's first operation has no predecessor to wait for.
  Completer<Unit> done;
  done.complete(Unit{});
  return done;
}

OperationTurns::Turn OperationTurns::next() {
  // Copies of a Completer share one completion, which links the turns. With calls A, B and C, A
  // waits on the completer that is already complete, B on A's ended and C on B's.
  Turn turn{_lastEnded, Completer<Unit>()};
  _lastEnded = turn.ended;
  return turn;
}

// ---- AppConfigNotifier ------------------------------------------------------------------

AppConfigNotifier::AppConfigNotifier(AppConfig initial, AppConfigDbService& db)
    : StateNotifier<AppConfig>(std::move(initial)), _db(db) {}

Task<Status> AppConfigNotifier::updateConfig(AppConfig config) {
  return updateConfigWith([config = std::move(config)](const AppConfig&) { return config; });
}

Task<Status> AppConfigNotifier::updateConfigWith(Change change) {
  // next() runs in the call itself, so turns follow call order even while an earlier save is
  // pending.
  return saveThenSet(&_db, aliveToken(), this, _turns.next(), std::move(change));
}

Task<Status> AppConfigNotifier::enableDeveloperMode() {
  // The parameter is taken by value: the lambda edits a copy, and the state stays as it is until
  // the save succeeds.
  return updateConfigWith([](AppConfig next) {
    next.developerModeEnabled = true;
    return next;
  });
}

Task<Status> AppConfigNotifier::disableDeveloperMode() {
  return updateConfigWith([](AppConfig next) {
    next.developerModeEnabled = false;
    return next;
  });
}

Task<Status> AppConfigNotifier::updateLanguageCode(QString languageCode) {
  return updateConfigWith([languageCode = std::move(languageCode)](AppConfig next) {
    next.languageCode = languageCode;
    return next;
  });
}

Task<Status> AppConfigNotifier::resetToDefaults() { return updateConfig(AppConfig::defaults()); }

Task<Status> AppConfigNotifier::saveThenSet(AppConfigDbService* db, Lifetime::Token alive,
                                            AppConfigNotifier* self, OperationTurns::Turn turn, Change change) {
  // Declared before the first await, so an early return or a throwing change still frees the next
  // operation, which would otherwise wait forever.
  TurnEnd end{turn.ended};
  (void)co_await turn.previousEnded.wait();
  if (alive.expired()) co_return notifierGone();
  // Once enableDeveloperMode() has saved, an updateLanguageCode("fr") queued behind it gets a
  // state with developerModeEnabled already true here, and keeps it.
  AppConfig config = change(self->state());
  Status saved = co_await db->saveConfig(config);
  if (!saved.ok()) co_return saved;
  if (alive.expired()) co_return saved;
  // Listeners run inside setState while the turn is still held, so an operation that one of them
  // starts queues behind this one.
  self->setState(std::move(config));
  co_return Status::success();
}

// ---- FlightRulesNotifier ----------------------------------------------------------------

FlightRulesNotifier::FlightRulesNotifier(FlightRules initial, FlightRulesDbService& db)
    : StateNotifier<FlightRules>(std::move(initial)), _db(db) {}

Task<Status> FlightRulesNotifier::updateRules(FlightRules rules) {
  return updateRulesWith([rules = std::move(rules)](const FlightRules&) { return rules; });
}

Task<Status> FlightRulesNotifier::updateRulesWith(Change change) {
  return saveThenSet(&_db, aliveToken(), this, _turns.next(), std::move(change));
}

Task<Status> FlightRulesNotifier::resetToDefaults() { return updateRules(FlightRules::defaults()); }

// Same steps as for the configuration, but on this notifier's own turns: rules changes do not
// queue behind configuration changes.
Task<Status> FlightRulesNotifier::saveThenSet(FlightRulesDbService* db, Lifetime::Token alive,
                                              FlightRulesNotifier* self, OperationTurns::Turn turn, Change change) {
  TurnEnd end{turn.ended};
  (void)co_await turn.previousEnded.wait();
  if (alive.expired()) co_return notifierGone();
  FlightRules rules = change(self->state());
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
  setState(mapping);
  return saveReporting(&_db, aliveToken(), &_reporter, std::move(mapping));
}

Task<> ControlsMappingNotifier::resetToDefaults() { return updateMapping(ControlsMapping::defaults()); }

Task<> ControlsMappingNotifier::saveReporting(ControlsMappingDbService* db, Lifetime::Token alive,
                                              UserReporter* reporter, ControlsMapping mapping) {
  // Task<> gives the caller no status, so a failure shows only through the report below.
  Status saved = co_await db->saveMapping(std::move(mapping));
  if (saved.ok()) co_return;
  // The reporter lives as long as the container that owns this notifier.
  if (alive.expired()) co_return;
  reporter->reportUserError(UserError("Failed to save controls mapping", saved.error()));
}
