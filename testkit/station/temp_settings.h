#pragma once
// A temporary application folder whose settings stores seed a state container: the
// settings start as given (the defaults unless told) and every save lands in the
// folder's app.db. The folder outlives whatever the seed is installed into only when
// the test destroys that first.

#include "kelvane/providers/state_container.h"
#include "testkit/station/temp_app_folder.h"

struct TempSettings {
  explicit TempSettings(Clock& clock, AppConfig config = AppConfig::defaults())
      : folder(clock),
        seed{std::move(config),   ControlsMapping::defaults(), FlightRules::defaults(),
             folder.configDb.get(), folder.mappingDb.get(),    folder.rulesDb.get()} {}

  TempAppFolder folder;
  SettingsSeed seed;
};
