/*
 * Makes each holder on its first read and hands out the same one afterwards. Every getter first
 * checks that the object is still live, then fills its typed pointer and passes ownership to one
 * shared list, whose order is the order of making. The page makers go through these getters, so a
 * page's holders exist before the page does, and tearing down walks the list backwards.
 */
#include "kelvane/app/maintenance/pairing/pairing_state.h"

#include <stdexcept>

#include "kelvane/goto_service/goto_service.h"

PairingState::PairingState(PairingStateInputs inputs, StateContainer& container, QObject* parent)
    : QObject(parent), _inputs(std::move(inputs)), _container(container) {
  // Checked once here, so the getters below can dereference these inputs without a test of their
  // own. The go-to service is optional and is tested in its getter instead.
  if (!_inputs.droneChanges || !_inputs.readDrones || !_inputs.registrationActive || !_inputs.gotoTarget)
    throw std::logic_error("PairingState needs the drone storage, the pairing flag and the go-to target");
}

PairingState::~PairingState() { dispose(); }

void PairingState::requireLive() const {
  if (_disposed) throw std::logic_error("PairingState read after dispose");
}

// The other getters follow the same pattern. The typed pointer is needed because _made knows its
// elements only as QObject. Growing the vector moves the owning pointers and not the holders, so
// references already handed out stay valid until dispose.
AllDronesProvider& PairingState::allDronesProvider() {
  requireLive();
  if (!_allDrones) {
    auto holder = std::make_unique<AllDronesProvider>(*_inputs.droneChanges, _inputs.readDrones);
    _allDrones = holder.get();
    _made.push_back(std::move(holder));
  }
  return *_allDrones;
}

RegistrationActiveNotifier& PairingState::registrationActiveNotifier() {
  requireLive();
  if (!_registrationActive) {
    auto holder = std::make_unique<RegistrationActiveNotifier>(*_inputs.registrationActive);
    _registrationActive = holder.get();
    _made.push_back(std::move(holder));
  }
  return *_registrationActive;
}

GotoServiceProvider& PairingState::gotoServiceProvider() {
  requireLive();
  if (!_inputs.gotoService) throw std::logic_error("PairingState has no go-to service");
  if (!_gotoService) {
    auto holder = std::make_unique<GotoServiceProvider>(*_inputs.gotoService);
    _gotoService = holder.get();
    _made.push_back(std::move(holder));
  }
  return *_gotoService;
}

GotoTargetProvider& PairingState::gotoTargetProvider() {
  requireLive();
  if (!_gotoTarget) {
    auto holder = std::make_unique<GotoTargetProvider>(*_inputs.gotoTarget);
    _gotoTarget = holder.get();
    _made.push_back(std::move(holder));
  }
  return *_gotoTarget;
}

GotoCommand& PairingState::gotoCommand() {
  requireLive();
  if (!_gotoCommand) {
    // Works on a copy, so the default put in below does not alter _inputs.
    GotoCommandInputs in = _inputs.gotoCommand;
    if (!in.geofenceEnabled) {
      BoolSelection* enabled = &_container.flightRulesEnableGeofenceProvider();
      // The switch is read at each call, so a changed setting takes effect without making the
      // command again. The lambda keeps a pointer into the container, which must therefore outlive
      // the command.
      in.geofenceEnabled = [enabled] { return enabled->value(); };
    }
    auto command = std::make_unique<GotoCommand>(std::move(in), _container.gotoModeActiveProvider().notifier(),
                                                 _container.reporter());
    _gotoCommand = command.get();
    _made.push_back(std::move(command));
  }
  return *_gotoCommand;
}

LogExportStateProvider& PairingState::logExportStateProvider() {
  requireLive();
  if (!_logExport) {
    LogExporter exporter = _inputs.logExporter;
    // The container's log service is asked for only when no exporter was injected.
    if (!exporter) exporter = ulgFileExporter(_container.ulgLogServiceProvider().service());
    auto holder = std::make_unique<LogExportStateProvider>(
        std::make_unique<LogExportNotifier>(std::move(exporter), _container.reporter()));
    _logExport = holder.get();
    _made.push_back(std::move(holder));
  }
  return *_logExport;
}

RegistrationPageState* PairingState::makeRegistrationPage(QObject* parent) {
  return new RegistrationPageState(registrationActiveNotifier(), allDronesProvider(), _inputs.pairing,
                                   _container.reporter(), parent);
}

UlgPageState* PairingState::makeUlgPage(QObject* parent) {
  // Read first, so that after dispose this throws before the container is asked for anything.
  LogExportStateProvider& exportState = logExportStateProvider();
  return new UlgPageState(_container.appConfigNotifierProvider(), _container.ulgLogServiceProvider().service(),
                          exportState, _container.reporter(), _container.clock(), parent);
}

void PairingState::dispose() {
  if (_disposed) return;
  // Set before the teardown, so a getter called from a holder's destructor throws instead of
  // adding a new holder to the list being emptied. Elements are popped one at a time from the back
  // because a holder may use one made earlier.
  _disposed = true;
  while (!_made.empty()) _made.pop_back();
  _allDrones = nullptr;
  _registrationActive = nullptr;
  _gotoService = nullptr;
  _gotoTarget = nullptr;
  _gotoCommand = nullptr;
  _logExport = nullptr;
}

// Generated with the module's type registrations.
void qml_register_types_Kelvane_PairingState();

void registerPairingQmlTypes() {
  // A function-local static is initialised once, on the first call. The comma expression supplies
  // the value, since the registration function returns nothing.
  static const bool registered = (qml_register_types_Kelvane_PairingState(), true);
  (void)registered;
}
