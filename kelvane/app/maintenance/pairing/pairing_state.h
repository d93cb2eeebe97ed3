#pragma once
// PairingState: the owner of the pairing, go-to and flight-data log export holders, and
// the maker of the registration and flight-data log pages' states. Each holder is made on
// its first read; all are destroyed in the reverse order of their making (dispose() or
// the destructor). The flight-data log service itself is the container's
// (StateContainer::ulgLogServiceProvider, made once by the service manager's start-up).
//
//   PairingState pairing(pairingStateInputs(serviceManager, readings), container);  // see station.h
//   pairing.allDronesProvider().nodeAddressTexts();
//   pairing.gotoCommand().execute(lat, lon, violationText);
//   auto* page = pairing.makeRegistrationPage(parent);
//
// The go-to command's aircraft readings come from the aircraft holders; with the
// aircraft state's owner `a` in hand:
//   readings.position = [&a]() -> std::optional<GotoAircraftFix> {
//     const auto& p = a.vehiclePositionDataProvider().value();
//     if (!p) return std::nullopt;
//     return GotoAircraftFix{p->latDeg, p->lonDeg, p->altMslM};
//   };
//   readings.onGround = [&a] { return a.vehicleOnGroundStatusProvider().value(); };
//   readings.activeFlightGeoFenceIds = [&a]() -> std::optional<std::set<int64_t>> {
//     const auto& f = a.activeFlightProvider().value();
//     if (!f) return std::nullopt;
//     return std::set<int64_t>(f->loadedGeoFenceIds.begin(), f->loadedGeoFenceIds.end());
//   };
//
// Everything the inputs point to must outlive this object (or its dispose()).

#include <memory>
#include <vector>

#include <QObject>

#include "kelvane/app/maintenance/pairing/drone_providers.h"
#include "kelvane/app/map/goto/goto_command.h"
#include "kelvane/app/maintenance/pairing/log_export.h"
#include "kelvane/app/maintenance/pairing/registration_page_state.h"
#include "kelvane/providers/state_container.h"
#include "kelvane/app/maintenance/pairing/ulg_page_state.h"

struct PairingStateInputs {
  ChangeNotifier* droneChanges = nullptr;       // the drone storage's cache
  AllDronesProvider::Reader readDrones;         // DroneStorageService::getAllDrones
  ValueNotifier<bool>* registrationActive = nullptr;
  PairingActions pairing;
  GotoService* gotoService = nullptr;  // may stay null in tests that use no go-to service
  ValueNotifier<std::optional<GotoTargetRecord>>* gotoTarget = nullptr;
  GotoCommandInputs gotoCommand;  // geofenceEnabled filled from the container when empty
  LogExporter logExporter;        // empty: the container's flight-data log service
};

class PairingState : public QObject {
  Q_OBJECT

 public:
  // The drone storage, flag and go-to target notifiers are required (std::logic_error).
  PairingState(PairingStateInputs inputs, StateContainer& container, QObject* parent = nullptr);
  ~PairingState() override;

  AllDronesProvider& allDronesProvider();
  RegistrationActiveNotifier& registrationActiveNotifier();
  // Requires a go-to service in the inputs (std::logic_error).
  GotoServiceProvider& gotoServiceProvider();
  GotoTargetProvider& gotoTargetProvider();
  GotoCommand& gotoCommand();
  LogExportStateProvider& logExportStateProvider();

  // The pages' states, owned by the caller (parented when a parent is given).
  RegistrationPageState* makeRegistrationPage(QObject* parent = nullptr);
  UlgPageState* makeUlgPage(QObject* parent = nullptr);

  // Destroys every holder made (newest first); reading one afterwards throws
  // std::logic_error. Idempotent.
  void dispose();

 private:
  void requireLive() const;

  PairingStateInputs _inputs;
  StateContainer& _container;
  bool _disposed = false;
  std::vector<std::unique_ptr<QObject>> _made;  // in making order

  AllDronesProvider* _allDrones = nullptr;
  RegistrationActiveNotifier* _registrationActive = nullptr;
  GotoServiceProvider* _gotoService = nullptr;
  GotoTargetProvider* _gotoTarget = nullptr;
  GotoCommand* _gotoCommand = nullptr;
  LogExportStateProvider* _logExport = nullptr;
};

// Registers Kelvane.PairingState (the registration and flight-data log pages' state) with
// QML (idempotent). The module lives in a static library, so its registration is called,
// not left to static initialisation.
void registerPairingQmlTypes();
