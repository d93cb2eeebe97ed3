#pragma once
// SettingsScreens: makes the state of the settings hub, the configuration and flight
// rules editors and the log viewer for their QML pages.
//
// The window's QML reaches it as the context property `settingsScreens`. Each create...
// call makes a new state, owned by the given page item (destroyed with it; the QML
// engine never collects it), filled from the state container's holders of that moment.
// Without a state container whose settings are installed it makes no hub or editor
// (null), and those pages show only their frame; the log viewer needs no settings and is
// always made.

#include <QObject>

#include "config_editor_state.h"
#include "flight_rules_editor_state.h"
#include "log_viewer_state.h"
#include "settings_hub_state.h"
#include "state_container.h"

class SettingsScreens : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool available READ available CONSTANT)

 public:
  // container may be null; it must outlive every state made.
  explicit SettingsScreens(StateContainer* container, LogViewerState::LogFilePath logFilePath = {},
                           QObject* parent = nullptr);

  bool available() const { return _container && _container->hasSettings(); }

  Q_INVOKABLE SettingsHubState* createHub(QObject* page);
  Q_INVOKABLE ConfigEditorState* createConfigEditor(QObject* page);
  Q_INVOKABLE FlightRulesEditorState* createFlightRulesEditor(QObject* page);
  Q_INVOKABLE LogViewerState* createLogViewer(QObject* page);

 private:
  template <typename S>
  S* owned(S* state);

  StateContainer* _container;
  LogViewerState::LogFilePath _logFilePath;
};
