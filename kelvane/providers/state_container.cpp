/*
 * Builds the application's state holders in stages, hands out references to them and takes them
 * down in a fixed order. installSettings makes the three notifier holders and the selections fed
 * by them, while the error, network and log holders are made on first read. The log holder also
 * needs bindActiveAircraft to have run. dispose releases dependents before the holders they were
 * built on.
 */
#include "kelvane/providers/state_container.h"

#include <stdexcept>

StateContainer::StateContainer(Clock& clock, StateContainerOptions options, QObject* parent)
    : QObject(parent), _clock(clock), _options(std::move(options)), _reporter(clock) {}

StateContainer::~StateContainer() { dispose(); }

void StateContainer::installSettings(SettingsSeed seed) {
  // After dispose() _appConfig is null again, so the next test alone would let settings be
  // installed into a disposed container.
  if (_disposed) throw std::logic_error("StateContainer is disposed");
  if (_appConfig) throw std::logic_error("StateContainer settings are already installed");
  if (!seed.appConfigDbService || !seed.controlsMappingDbService || !seed.flightRulesDbService)
    throw std::logic_error("StateContainer settings need all three storage services");

  _appConfig = std::make_unique<AppConfigNotifierProvider>(
      std::make_unique<AppConfigNotifier>(std::move(seed.config), *seed.appConfigDbService));
  _controlsMapping = std::make_unique<ControlsMappingNotifierProvider>(std::make_unique<ControlsMappingNotifier>(
      std::move(seed.controlsMapping), *seed.controlsMappingDbService, _reporter));
  _flightRules = std::make_unique<FlightRulesNotifierProvider>(
      std::make_unique<FlightRulesNotifier>(std::move(seed.flightRules), *seed.flightRulesDbService));

  // A selection reads its source's value while being constructed and subscribes to it, so the
  // three holders above must exist first.
  _developerMode = std::make_unique<BoolSelection>(*_appConfig, [](const AppConfig& c) { return c.developerModeEnabled; });
  _onscreenKeyboard = std::make_unique<BoolSelection>(
      *_controlsMapping, [](const ControlsMapping& m) { return m.onscreenKeyboardEnabled; });
  _flightRulesValue = std::make_unique<FlightRulesValue>(*_flightRules, [](const FlightRules& r) { return r; });
  _enableGeofence = std::make_unique<BoolSelection>(*_flightRules, [](const FlightRules& r) { return r.enableGeofence; });
  _warningDistance =
      std::make_unique<RealSelection>(*_flightRules, [](const FlightRules& r) { return r.warningDistanceMeters; });
}

void StateContainer::requireSettings() const {
  // _appConfig stands for the whole set, as installSettings fills it along with the others.
  // dispose() empties it, so a read after disposal throws too.
  if (!_appConfig) throw std::logic_error("StateContainer settings are not installed");
}

AppConfigNotifierProvider& StateContainer::appConfigNotifierProvider() {
  requireSettings();
  return *_appConfig;
}
ControlsMappingNotifierProvider& StateContainer::controlsMappingNotifierProvider() {
  requireSettings();
  return *_controlsMapping;
}
FlightRulesNotifierProvider& StateContainer::flightRulesNotifierProvider() {
  requireSettings();
  return *_flightRules;
}
BoolSelection& StateContainer::developerModeProvider() {
  requireSettings();
  return *_developerMode;
}
BoolSelection& StateContainer::enableOnscreenKeyboardProvider() {
  requireSettings();
  return *_onscreenKeyboard;
}
FlightRulesValue& StateContainer::flightRulesProvider() {
  requireSettings();
  return *_flightRulesValue;
}
BoolSelection& StateContainer::flightRulesEnableGeofenceProvider() {
  requireSettings();
  return *_enableGeofence;
}
RealSelection& StateContainer::flightRulesWarningDistanceMetersProvider() {
  requireSettings();
  return *_warningDistance;
}

UserErrorEventsProvider& StateContainer::userErrorEventsProvider() {
  if (_disposed) throw std::logic_error("StateContainer is disposed");
  if (!_userErrorEvents) _userErrorEvents = std::make_unique<UserErrorEventsProvider>(_reporter);
  return *_userErrorEvents;
}

NetworkInterfacesProvider& StateContainer::networkInterfacesProvider() {
  if (_disposed) throw std::logic_error("StateContainer is disposed");
  if (!_networkInterfaces)
    _networkInterfaces = std::make_unique<NetworkInterfacesProvider>(_clock, _options.networkAddressLister);
  return *_networkInterfaces;
}

void StateContainer::bindActiveAircraft(ActiveAircraftHolder& holder) {
  // Binding the same holder again passes and changes nothing.
  if (_activeAircraft && _activeAircraft != &holder)
    throw std::logic_error("StateContainer active aircraft is already bound");
  _activeAircraft = &holder;
}

UlgLogServiceProvider& StateContainer::ulgLogServiceProvider() {
  if (_disposed) throw std::logic_error("StateContainer is disposed");
  if (!_ulgLogService) {
    // These needs are tested only until the service provider is made. A throw leaves
    // _ulgLogService null, so a read after the missing step can still succeed.
    requireSettings();
    if (!_activeAircraft) throw std::logic_error("StateContainer active aircraft is not bound");
    _ulgLogService =
        std::make_unique<UlgLogServiceProvider>(*_appConfig, *_activeAircraft, _options.ulgLogServiceFactory);
  }
  return *_ulgLogService;
}

void StateContainer::dispose() {
  if (_disposed) return;
  // Set before the resets, so a nested dispose() returns at once and code run by a destructor
  // cannot make a lazy holder anew.
  _disposed = true;
  _ulgLogService.reset();
  _activeAircraft = nullptr;
  _networkInterfaces.reset();
  // The selections go before the holders they subscribe to.
  _warningDistance.reset();
  _enableGeofence.reset();
  _flightRulesValue.reset();
  _onscreenKeyboard.reset();
  _developerMode.reset();
  // The notifier goes with its holder and its alive token expires: a running save then leaves it
  // alone, and a queued change ends with an error.
  _flightRules.reset();
  _controlsMapping.reset();
  _appConfig.reset();
  _userErrorEvents.reset();
}
