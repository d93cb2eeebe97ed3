/*
 * Builds the go-to service and forwards the service manager's calls to it, here where GotoService
 * is a complete type. The service gets the notifier to watch and a function that looks up the
 * aircraft anew at each call.
 */
#include "kelvane/service_manager/goto_wiring.h"

#include "kelvane/drone_manager/drone_manager.h"
#include "kelvane/goto_service/goto_aircraft.h"
#include "kelvane/goto_service/goto_service.h"

// A plain unique_ptr would need the complete type wherever the handle is destroyed; this keeps
// that need here.
void GotoServiceDeleter::operator()(GotoService* service) const { delete service; }

GotoServiceHandle makeGotoService(TerrainCacheService& terrain, GotoTargetDbService& targets,
                                  ValueNotifier<std::shared_ptr<DroneManager>>& activeDroneManager,
                                  FlightRules flightRules) {
  ValueNotifier<std::shared_ptr<DroneManager>>* holder = &activeDroneManager;
  GotoAircraftSource source;
  source.changes = holder;
  source.current = [holder]() -> std::shared_ptr<GotoAircraft> {
    const std::shared_ptr<DroneManager>& manager = holder->value();
    if (!manager || manager->disposed()) return nullptr;
    // Each call makes a new wrapper, so two results for one aircraft are different pointers.
    return std::make_shared<DroneControllerGotoAircraft>(manager->droneController());
  };
  return GotoServiceHandle(new GotoService(terrain, targets, std::move(source), std::move(flightRules)));
}

void setGotoFlightRules(GotoService& service, FlightRules flightRules) { service.flightRules = std::move(flightRules); }

const FlightRules& gotoFlightRules(const GotoService& service) { return service.flightRules; }

void disposeGotoService(GotoService& service) { service.dispose(); }
