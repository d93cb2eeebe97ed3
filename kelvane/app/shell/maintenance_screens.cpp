/*
 * Each factory checks its sources, builds a state for the page and passes it through owned(),
 * which notes it in a list of guarded pointers. A page may destroy its state at any time, and the
 * guard then reads null. release() sets the flag the factories test, tells the pages, then deletes
 * what is left.
 */
#include "maintenance_screens.h"

#include <QQmlEngine>

MaintenanceScreens::MaintenanceScreens(StateContainer* container, MaintenanceSources sources, QObject* parent)
    : QObject(parent), _container(container), _sources(sources) {}

template <typename S>
S* MaintenanceScreens::owned(S* state) {
  QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
  // States already destroyed with their pages are dropped here, so reopening pages does not grow
  // the list without end.
  std::erase_if(_made, [](const QPointer<QObject>& made) { return made.isNull(); });
  _made.emplace_back(state);
  return state;
}

ParameterEditorState* MaintenanceScreens::createParameterEditor(QObject* page) {
  if (!hasSettings() || !page || !_sources.activeAircraft) return nullptr;
  return owned(new ParameterEditorState(*_sources.activeAircraft, _container->developerModeProvider(),
                                        _container->enableOnscreenKeyboardProvider(), _container->clock(), page));
}

CalibrationState* MaintenanceScreens::createCalibration(QObject* page) {
  // Needs the container only for its reporter, so unlike the other factories it does not ask for
  // settings.
  if (_released || !_container || !page || !_sources.activeAircraft || !_sources.totalStatusText) return nullptr;
  return owned(new CalibrationState(*_sources.activeAircraft, *_sources.totalStatusText, _container->reporter(), page));
}

RegistrationPageState* MaintenanceScreens::createRegistration(QObject* page) {
  if (!hasSettings() || !page || !_sources.pairing) return nullptr;
  return owned(_sources.pairing->makeRegistrationPage(page));
}

UlgPageState* MaintenanceScreens::createUlg(QObject* page) {
  if (!hasSettings() || !page || !_sources.pairing) return nullptr;
  return owned(_sources.pairing->makeUlgPage(page));
}

void MaintenanceScreens::release() {
  if (_released) return;
  _released = true;
  emit liveChanged();
  // Moved out first, so nothing that runs during the deletes can alter the vector being walked.
  // Deleting a null guard does nothing.
  std::vector<QPointer<QObject>> made = std::move(_made);
  for (QPointer<QObject>& state : made) delete state.data();
}
