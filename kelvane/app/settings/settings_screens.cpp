#include "settings_screens.h"

#include <QQmlEngine>

SettingsScreens::SettingsScreens(StateContainer* container, LogViewerState::LogFilePath logFilePath, QObject* parent)
    : QObject(parent), _container(container), _logFilePath(std::move(logFilePath)) {}

template <typename S>
S* SettingsScreens::owned(S* state) {
  QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
  return state;
}

SettingsHubState* SettingsScreens::createHub(QObject* page) {
  if (!available() || !page) return nullptr;
  return owned(new SettingsHubState(_container->appConfigNotifierProvider(), _container->showPerformanceOverlayProvider(),
                                    _container->reporter(), _container->clock(), page));
}

ConfigEditorState* SettingsScreens::createConfigEditor(QObject* page) {
  if (!available() || !page) return nullptr;
  return owned(new ConfigEditorState(_container->appConfigNotifierProvider(), _container->networkInterfacesProvider(),
                                     _container->developerModeProvider(), _container->reporter(), page));
}

FlightRulesEditorState* SettingsScreens::createFlightRulesEditor(QObject* page) {
  if (!available() || !page) return nullptr;
  return owned(new FlightRulesEditorState(_container->flightRulesNotifierProvider(), _container->reporter(), page));
}

LogViewerState* SettingsScreens::createLogViewer(QObject* page) {
  if (!page) return nullptr;
  // The log viewer needs no settings: only the clock, when there is a container.
  Clock& clock = _container ? _container->clock() : Clock::system();
  return owned(new LogViewerState(clock, _logFilePath, {}, page));
}
