// The three single-row settings services: app_config, controls_mapping, flight_rules.
#include "kelvane/storage/date_time_text.h"
#include "kelvane/storage/services/db_service_helpers.h"
#include "kelvane/storage/services/app_config_db_service.h"
#include "kelvane/storage/services/controls_mapping_db_service.h"
#include "kelvane/storage/services/flight_rules_db_service.h"

namespace {

}  // namespace

Task<Result<std::optional<AppConfig>>> AppConfigDbService::getConfig() {
  // Takes whichever row comes first, without asking for an id; saveConfig writes only id 1, so its
  // saves keep to a single row.
  return readOne<AppConfig>(_db->query(QStringLiteral("SELECT * FROM app_config LIMIT 1")), &AppConfig::fromMap);
}

Task<Status> AppConfigDbService::saveConfig(AppConfig config) {
  // The fixed id makes each save conflict with the previous row and replace it. The config is a
  // copy, so the caller's id and updatedAt stay as they were.
  config.id = 1;
  config.updatedAt = isoLocalNow(*_clock);
  return written(_db->insertRow(QStringLiteral("app_config"), config.toMap(), SqlConflict::replace));
}

Task<Result<std::optional<ControlsMapping>>> ControlsMappingDbService::getMapping() {
  return readOne<ControlsMapping>(_db->query(QStringLiteral("SELECT * FROM controls_mapping LIMIT 1")),
                                  &ControlsMapping::fromMap);
}

Task<Status> ControlsMappingDbService::saveMapping(ControlsMapping mapping) {
  // The id and the time are added as columns here rather than set on the mapping, so toMap must
  // not supply either of them.
  SqlColumns columns = mapping.toMap();
  columns.emplace_back(QStringLiteral("updated_at"), isoLocalNow(*_clock));
  columns.emplace_back(QStringLiteral("id"), 1);
  return written(_db->insertRow(QStringLiteral("controls_mapping"), columns, SqlConflict::replace));
}

Task<Result<std::optional<FlightRules>>> FlightRulesDbService::getRules() {
  // Asks for id 1, the id saveRules writes, so a row with another id is not taken for the rules.
  return readOne<FlightRules>(_db->query(QStringLiteral("SELECT * FROM flight_rules WHERE id = ? LIMIT 1"), {1}),
                              &FlightRules::fromMap);
}

Task<Status> FlightRulesDbService::saveRules(FlightRules rules) {
  rules.id = 1;
  // Overwrites the time the caller passed in.
  rules.updatedAt = isoLocalNow(*_clock);
  return written(_db->insertRow(QStringLiteral("flight_rules"), rules.toMap(), SqlConflict::replace));
}
