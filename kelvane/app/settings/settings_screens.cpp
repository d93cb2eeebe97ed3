/*
 * Makes the settings pages' states from the state container and ends them together at release. A
 * page state element calls the matching make method with itself as owner, and gets null when the
 * settings or the owner are missing. The constructor only keeps the container pointer, so
 * availability is looked up again at each call.
 */
#include "kelvane/app/settings/settings_screens.h"

SettingsScreens::SettingsScreens(StateContainer* container, LogViewerState::LogFilePath logFilePath, QObject* parent)
    : QObject(parent), _container(container), _logFilePath(std::move(logFilePath)) {}

SettingsHubState* SettingsScreens::makeHub(QObject* owner) {
  // available() also covers a null container, so the dereferences below depend on this check
  // coming first.
  if (!available() || !owner) return nullptr;
  return new SettingsHubState(_container->appConfigNotifierProvider(), _container->showPerformanceOverlayProvider(),
                              _container->reporter(), _container->clock(), owner);
}

ConfigEditorState* SettingsScreens::makeConfigEditor(QObject* owner) {
  if (!available() || !owner) return nullptr;
  return new ConfigEditorState(_container->appConfigNotifierProvider(), _container->networkInterfacesProvider(),
                               _container->developerModeProvider(), _container->reporter(), owner);
}

FlightRulesEditorState* SettingsScreens::makeFlightRulesEditor(QObject* owner) {
  if (!available() || !owner) return nullptr;
  return new FlightRulesEditorState(_container->flightRulesNotifierProvider(), _container->reporter(), owner);
}

LogViewerState* SettingsScreens::makeLogViewer(QObject* owner) {
  if (!owner) return nullptr;
  // The log viewer needs no settings: only the clock, when there is a container.
  Clock& clock = _container ? _container->clock() : Clock::system();
  return new LogViewerState(clock, _logFilePath, {}, owner);
}

void SettingsScreens::release() {
  // The callback lets the page holder announce the change of `live` at its own point in the
  // release.
  _pages.release([this] { emit liveChanged(); });
}

void SettingsPageState::setScreens(SettingsScreens* screens) {
  if (_screens == screens) return;
  _screens = screens;
  emit screensChanged();
}

// Generated with the module's type registrations.
void qml_register_types_Kelvane_SettingsState();

void registerSettingsQmlTypes() {
  // The static local runs the registration once, on the first call; the comma expression merely
  // gives it a value to store.
  static const bool registered = (qml_register_types_Kelvane_SettingsState(), true);
  (void)registered;
}
