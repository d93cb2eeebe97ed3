#pragma once
// SettingsScreens: the source of the state of the settings hub, the configuration and
// flight rules editors and the log viewer; the QML reads it as `Station.settings`.
//
// Each page declares its state as an element with the screens as its one required input:
//   SettingsHubPageState { id: pageState; screens: Station.settings }
// (and ConfigEditorPageState, FlightRulesEditorPageState, LogViewerPageState likewise).
// Once the component is complete the element makes its state, owned by the element and
// so by the page (destroyed with it; the QML engine never collects it), filled from the
// state container's holders of that moment. Without a state container whose settings are
// installed it makes no hub or editor (null), and those pages show only their frame; the
// log viewer needs no settings and is always made.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/settings/config_editor_state.h"
#include "kelvane/app/settings/flight_rules_editor_state.h"
#include "kelvane/app/settings/log_viewer_state.h"
#include "kelvane/app/settings/settings_hub_state.h"
#include "kelvane/providers/state_container.h"

class SettingsScreens : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the station for its page.")
  Q_PROPERTY(bool available READ available CONSTANT)

 public:
  // container may be null; it must outlive every state made.
  explicit SettingsScreens(StateContainer* container, LogViewerState::LogFilePath logFilePath = {},
                           QObject* parent = nullptr);

  bool available() const { return _container && _container->hasSettings(); }

  // Each makes a new state owned by `owner` (null without one, or as said above).
  SettingsHubState* makeHub(QObject* owner);
  ConfigEditorState* makeConfigEditor(QObject* owner);
  FlightRulesEditorState* makeFlightRulesEditor(QObject* owner);
  LogViewerState* makeLogViewer(QObject* owner);

 private:
  template <typename S>
  S* owned(S* state);

  StateContainer* _container;
  LogViewerState::LogFilePath _logFilePath;
};

// The part every settings page state shares: the required screens, and the one making of
// the state when the component is complete (a later change of `screens` makes nothing).
class SettingsPageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ANONYMOUS
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(SettingsScreens* screens READ screens WRITE setScreens NOTIFY screensChanged REQUIRED)

 public:
  SettingsScreens* screens() const { return _screens; }
  void setScreens(SettingsScreens* screens);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void screensChanged();

 protected:
  explicit SettingsPageState(QObject* parent) : QObject(parent) {}
  virtual void make(SettingsScreens& screens) = 0;

 private:
  QPointer<SettingsScreens> _screens;
  bool _made = false;
};

class SettingsHubPageState : public SettingsPageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(SettingsHubState* hub READ hub NOTIFY hubChanged)

 public:
  explicit SettingsHubPageState(QObject* parent = nullptr) : SettingsPageState(parent) {}
  SettingsHubState* hub() const { return _hub; }

 signals:
  void hubChanged();

 protected:
  void make(SettingsScreens& screens) override;

 private:
  QPointer<SettingsHubState> _hub;
};

class ConfigEditorPageState : public SettingsPageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ConfigEditorState* editor READ editor NOTIFY editorChanged)

 public:
  explicit ConfigEditorPageState(QObject* parent = nullptr) : SettingsPageState(parent) {}
  ConfigEditorState* editor() const { return _editor; }

 signals:
  void editorChanged();

 protected:
  void make(SettingsScreens& screens) override;

 private:
  QPointer<ConfigEditorState> _editor;
};

class FlightRulesEditorPageState : public SettingsPageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(FlightRulesEditorState* editor READ editor NOTIFY editorChanged)

 public:
  explicit FlightRulesEditorPageState(QObject* parent = nullptr) : SettingsPageState(parent) {}
  FlightRulesEditorState* editor() const { return _editor; }

 signals:
  void editorChanged();

 protected:
  void make(SettingsScreens& screens) override;

 private:
  QPointer<FlightRulesEditorState> _editor;
};

class LogViewerPageState : public SettingsPageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(LogViewerState* viewer READ viewer NOTIFY viewerChanged)

 public:
  explicit LogViewerPageState(QObject* parent = nullptr) : SettingsPageState(parent) {}
  LogViewerState* viewer() const { return _viewer; }

 signals:
  void viewerChanged();

 protected:
  void make(SettingsScreens& screens) override;

 private:
  QPointer<LogViewerState> _viewer;
};

// Registers Kelvane.SettingsState with QML (idempotent). The module lives in a static
// library, so its registration is called, not left to static initialisation.
void registerSettingsQmlTypes();
