/*
 * Makes the page states on request, each owned by the element that asks, and returns null when
 * something it needs is absent or the screens have been released.
 */
#include "kelvane/app/maintenance/maintenance_screens.h"

MaintenanceScreens::MaintenanceScreens(StateContainer* container, MaintenanceSources sources, QObject* parent)
    : QObject(parent), _container(container), _sources(sources) {}

ParameterEditorState* MaintenanceScreens::makeParameterEditor(QObject* owner) {
  // hasSettings() also covers live and a non-null container, so the container can be dereferenced
  // below.
  if (!hasSettings() || !owner || !_sources.activeAircraft) return nullptr;
  return new ParameterEditorState(*_sources.activeAircraft, _container->developerModeProvider(),
                                  _container->enableOnscreenKeyboardProvider(), _container->reporter(),
                                  _container->clock(), owner);
}

CalibrationState* MaintenanceScreens::makeCalibration(QObject* owner) {
  // This page needs no settings, only the container's reporter, so live and the container are
  // checked one by one instead of through hasSettings().
  if (!live() || !_container || !owner || !_sources.activeAircraft || !_sources.totalStatusText) return nullptr;
  return new CalibrationState(*_sources.activeAircraft, *_sources.totalStatusText, _container->reporter(), owner);
}

RegistrationPageState* MaintenanceScreens::makeRegistration(QObject* owner) {
  if (!hasSettings() || !owner || !_sources.pairing) return nullptr;
  return _sources.pairing->makeRegistrationPage(owner);
}

UlgPageState* MaintenanceScreens::makeUlg(QObject* owner) {
  if (!hasSettings() || !owner || !_sources.pairing) return nullptr;
  return _sources.pairing->makeUlgPage(owner);
}

void MaintenanceScreens::release() {
  _pages.release([this] { emit liveChanged(); });
}

void MaintenancePageState::setScreens(MaintenanceScreens* screens) {
  // Setting the same screens again emits nothing, so bindings are not re-evaluated needlessly.
  if (_screens == screens) return;
  _screens = screens;
  emit screensChanged();
}
