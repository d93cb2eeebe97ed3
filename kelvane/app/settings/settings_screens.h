#pragma once
// SettingsScreens: the source of the state of the settings hub, the configuration and
// flight rules editors and the log viewer; the QML reads it as `Station.settings`.
//
// Each page declares its state as an element with the screens as its one required input
// (page_state.h):
//   SettingsHubPageState { id: pageState; screens: Station.settings }
// (and ConfigEditorPageState, FlightRulesEditorPageState, LogViewerPageState likewise).
// Once the component is complete the element makes its state, owned by the element and
// so by the page (destroyed with it; the QML engine never collects it), filled from the
// state container's holders of that moment. Without a state container whose settings are
// installed it makes no hub or editor (null), and those pages show only their frame; the
// log viewer needs no settings and is always made.
//
// release(): at the start of the exit sequence, before the services are disposed and,
// after them, the container's holders the states read. `live` turns false first (the
// pages drop their content), then every live page state drops the state it made (its
// state property turns null; the element the page holds stays); nothing more is made
// afterwards. Idempotent.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/common/page_state.h"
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
  Q_PROPERTY(bool live READ live NOTIFY liveChanged)

 public:
  // container may be null; it must outlive every state made.
  explicit SettingsScreens(StateContainer* container, LogViewerState::LogFilePath logFilePath = {},
                           QObject* parent = nullptr);

  bool available() const { return _container && _container->hasSettings(); }
  bool live() const { return !_pages.released(); }

  // Each makes a new state owned by `owner` (null without one, or as said above).
  SettingsHubState* makeHub(QObject* owner);
  ConfigEditorState* makeConfigEditor(QObject* owner);
  FlightRulesEditorState* makeFlightRulesEditor(QObject* owner);
  LogViewerState* makeLogViewer(QObject* owner);

  PageScreens& pages() { return _pages; }
  void release();

 signals:
  void liveChanged();

 private:
  StateContainer* _container;
  LogViewerState::LogFilePath _logFilePath;
  PageScreens _pages;
};

// The part every settings page state shares: the required screens. Each page state makes
// its state with a PageStateSlot that drops it at the screens' release.
class SettingsPageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ANONYMOUS
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(SettingsScreens* screens READ screens WRITE setScreens NOTIFY screensChanged REQUIRED)

 public:
  SettingsScreens* screens() const { return _screens; }
  void setScreens(SettingsScreens* screens);

  void classBegin() override {}

 signals:
  void screensChanged();

 protected:
  explicit SettingsPageState(QObject* parent) : QObject(parent) {}
  PageScreens* pages() const { return _screens ? &_screens->pages() : nullptr; }

 private:
  QPointer<SettingsScreens> _screens;
};

class SettingsHubPageState : public SettingsPageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(SettingsHubState* hub READ hub NOTIFY hubChanged)

 public:
  explicit SettingsHubPageState(QObject* parent = nullptr)
      : SettingsPageState(parent), _hub([this] { emit hubChanged(); }) {}
  SettingsHubState* hub() const { return _hub.get(); }

  void componentComplete() override {
    _hub.complete(pages(), [this] { return screens()->makeHub(this); });
  }

 signals:
  void hubChanged();

 private:
  PageStateSlot<SettingsHubState, AtRelease::drop> _hub;
};

class ConfigEditorPageState : public SettingsPageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ConfigEditorState* editor READ editor NOTIFY editorChanged)

 public:
  explicit ConfigEditorPageState(QObject* parent = nullptr)
      : SettingsPageState(parent), _editor([this] { emit editorChanged(); }) {}
  ConfigEditorState* editor() const { return _editor.get(); }

  void componentComplete() override {
    _editor.complete(pages(), [this] { return screens()->makeConfigEditor(this); });
  }

 signals:
  void editorChanged();

 private:
  PageStateSlot<ConfigEditorState, AtRelease::drop> _editor;
};

class FlightRulesEditorPageState : public SettingsPageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(FlightRulesEditorState* editor READ editor NOTIFY editorChanged)

 public:
  explicit FlightRulesEditorPageState(QObject* parent = nullptr)
      : SettingsPageState(parent), _editor([this] { emit editorChanged(); }) {}
  FlightRulesEditorState* editor() const { return _editor.get(); }

  void componentComplete() override {
    _editor.complete(pages(), [this] { return screens()->makeFlightRulesEditor(this); });
  }

 signals:
  void editorChanged();

 private:
  PageStateSlot<FlightRulesEditorState, AtRelease::drop> _editor;
};

class LogViewerPageState : public SettingsPageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(LogViewerState* viewer READ viewer NOTIFY viewerChanged)

 public:
  explicit LogViewerPageState(QObject* parent = nullptr)
      : SettingsPageState(parent), _viewer([this] { emit viewerChanged(); }) {}
  LogViewerState* viewer() const { return _viewer.get(); }

  void componentComplete() override {
    _viewer.complete(pages(), [this] { return screens()->makeLogViewer(this); });
  }

 signals:
  void viewerChanged();

 private:
  PageStateSlot<LogViewerState, AtRelease::drop> _viewer;
};

// Registers Kelvane.SettingsState with QML (idempotent). The module lives in a static
// library, so its registration is called, not left to static initialisation.
void registerSettingsQmlTypes();
