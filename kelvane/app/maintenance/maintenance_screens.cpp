#include "kelvane/app/maintenance/maintenance_screens.h"

#include <QQmlEngine>

MaintenanceScreens::MaintenanceScreens(StateContainer* container, MaintenanceSources sources, QObject* parent)
    : QObject(parent), _container(container), _sources(sources) {}

template <typename S>
S* MaintenanceScreens::owned(S* state) {
  QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
  return state;
}

ParameterEditorState* MaintenanceScreens::makeParameterEditor(QObject* owner) {
  if (!hasSettings() || !owner || !_sources.activeAircraft) return nullptr;
  return owned(new ParameterEditorState(*_sources.activeAircraft, _container->developerModeProvider(),
                                        _container->enableOnscreenKeyboardProvider(), _container->clock(), owner));
}

CalibrationState* MaintenanceScreens::makeCalibration(QObject* owner) {
  if (_released || !_container || !owner || !_sources.activeAircraft || !_sources.totalStatusText) return nullptr;
  return owned(new CalibrationState(*_sources.activeAircraft, *_sources.totalStatusText, _container->reporter(), owner));
}

RegistrationPageState* MaintenanceScreens::makeRegistration(QObject* owner) {
  if (!hasSettings() || !owner || !_sources.pairing) return nullptr;
  return owned(_sources.pairing->makeRegistrationPage(owner));
}

UlgPageState* MaintenanceScreens::makeUlg(QObject* owner) {
  if (!hasSettings() || !owner || !_sources.pairing) return nullptr;
  return owned(_sources.pairing->makeUlgPage(owner));
}

void MaintenanceScreens::track(MaintenancePageState* pageState) {
  std::erase_if(_pageStates, [](const QPointer<MaintenancePageState>& p) { return p.isNull(); });
  _pageStates.emplace_back(pageState);
}

void MaintenanceScreens::release() {
  if (_released) return;
  _released = true;
  emit liveChanged();
  for (const QPointer<MaintenancePageState>& pageState : std::exchange(_pageStates, {}))
    if (pageState) pageState->drop();
}

void MaintenancePageState::setScreens(MaintenanceScreens* screens) {
  if (_screens == screens) return;
  _screens = screens;
  emit screensChanged();
}

void MaintenancePageState::componentComplete() {
  if (_made || !_screens) return;
  _made = true;
  if (make(*_screens)) _screens->track(this);
}

namespace {

// Clears the pointer first, so that the page's bindings never read a state being destroyed.
template <typename S>
bool dropState(QPointer<S>& state) {
  S* held = state.data();
  if (!held) return false;
  state.clear();
  delete held;
  return true;
}

}  // namespace

bool ParameterEditorPageState::make(MaintenanceScreens& screens) {
  _editor = screens.makeParameterEditor(this);
  if (_editor) emit editorChanged();
  return _editor;
}

void ParameterEditorPageState::drop() {
  if (dropState(_editor)) emit editorChanged();
}

bool CalibrationPageState::make(MaintenanceScreens& screens) {
  _calibration = screens.makeCalibration(this);
  if (_calibration) emit calibrationChanged();
  return _calibration;
}

void CalibrationPageState::drop() {
  if (dropState(_calibration)) emit calibrationChanged();
}

bool RegistrationPageHolder::make(MaintenanceScreens& screens) {
  _registration = screens.makeRegistration(this);
  if (_registration) emit registrationChanged();
  return _registration;
}

void RegistrationPageHolder::drop() {
  if (dropState(_registration)) emit registrationChanged();
}

bool UlgPageHolder::make(MaintenanceScreens& screens) {
  _ulg = screens.makeUlg(this);
  if (_ulg) emit ulgChanged();
  return _ulg;
}

void UlgPageHolder::drop() {
  if (dropState(_ulg)) emit ulgChanged();
}
