#pragma once
// The go-to service as the service manager holds it: behind a small handle, so that the
// manager's header does not pull in the go-to service and its terrain and mission code.
#include <memory>
#include "common/async/stream.h"
#include "kelvane/storage/entities/flight_rules.h"

class DroneManager;
class GotoService;
class GotoTargetDbService;
class TerrainCacheService;

struct GotoServiceDeleter {
  void operator()(GotoService* service) const;
};
using GotoServiceHandle = std::unique_ptr<GotoService, GotoServiceDeleter>;

// The go-to service following the active-aircraft holder (which must outlive it).
GotoServiceHandle makeGotoService(TerrainCacheService& terrain, GotoTargetDbService& targets,
                                  ValueNotifier<std::shared_ptr<DroneManager>>& activeDroneManager,
                                  FlightRules flightRules);
void setGotoFlightRules(GotoService& service, FlightRules flightRules);
const FlightRules& gotoFlightRules(const GotoService& service);
void disposeGotoService(GotoService& service);
