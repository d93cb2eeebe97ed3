#pragma once
// ConfigEditorState: the configuration editor's state (route "/config").
//
// The form is filled once from the configuration when the state is made; later changes
// of the stored configuration do not refill it, except a successful reset. Nothing is
// stored while the pilot edits.
//   save(): the form is checked (config_form.h); the first failure is reported as an
//     error text and nothing is stored. Otherwise the form's keys are stored through the
//     notifier over its newest state when the store's turn comes, so a change still
//     being saved (the language, developer mode) is kept; success asks the page to close (closeRequested, at most once in the
//     state's life), a failure reports the user error "Failed to save config" with the
//     store's error as cause, also when the page has gone meanwhile.
//   resetToDefaults(): stores the default configuration; success refills the form from
//     the stored state while the page lives; failure reports "Failed to save config".
// The interface list: each new list clears a selected interface that it does not hold.
// The interface-lost banner shows while developer mode is on, the stored interface is
// not empty, the list is known and does not hold the stored interface.
//
// Everything runs on the one event loop.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "common/async/completer.h"
#include "kelvane/app/settings/config_form.h"
#include "kelvane/providers/config_providers.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/providers/state_holder.h"

class ConfigEditorState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the station for its page.")
  Q_PROPERTY(QString manetText READ manetText WRITE setManetText NOTIFY formChanged)
  Q_PROPERTY(QString telemetryListenPortText READ telemetryListenPortText WRITE setTelemetryListenPortText NOTIFY formChanged)
  Q_PROPERTY(QString registratorTimeoutText READ registratorTimeoutText WRITE setRegistratorTimeoutText NOTIFY formChanged)
  Q_PROPERTY(QString registratorFirmwareUrlText READ registratorFirmwareUrlText WRITE setRegistratorFirmwareUrlText NOTIFY formChanged)
  Q_PROPERTY(QString registratorUdpPortText READ registratorUdpPortText WRITE setRegistratorUdpPortText NOTIFY formChanged)
  Q_PROPERTY(QString videoGatePortText READ videoGatePortText WRITE setVideoGatePortText NOTIFY formChanged)
  Q_PROPERTY(bool debugLogs READ debugLogs WRITE setDebugLogs NOTIFY formChanged)
  Q_PROPERTY(QString selectedInterface READ selectedInterface NOTIFY formChanged)
  Q_PROPERTY(int selectedInterfaceIndex READ selectedInterfaceIndex NOTIFY interfacesChanged)
  Q_PROPERTY(InterfaceListState interfaceListState READ interfaceListState NOTIFY interfacesChanged)
  Q_PROPERTY(QStringList interfaces READ interfaces NOTIFY interfacesChanged)
  Q_PROPERTY(QString interfacesError READ interfacesError NOTIFY interfacesChanged)
  Q_PROPERTY(bool interfaceLost READ interfaceLost NOTIFY interfacesChanged)
  Q_PROPERTY(QString storedInterface READ storedInterface NOTIFY interfacesChanged)

 public:
  // QML reads the levels by these names (a QML enum name starts with a capital).
  enum class InterfaceListState { Loading, Failed, Empty, Listed };
  Q_ENUM(InterfaceListState)

  ConfigEditorState(AppConfigNotifierProvider& config, Holder<AsyncValue<QStringList>>& interfaces,
                    Holder<bool>& developerMode, UserReporter& reporter, QObject* parent = nullptr);

  const ConfigFormTexts& form() const { return _form; }
  QString manetText() const { return _form.manet; }
  QString telemetryListenPortText() const { return _form.telemetryListenPort; }
  QString registratorTimeoutText() const { return _form.registratorTimeout; }
  QString registratorFirmwareUrlText() const { return _form.registratorFirmwareUrl; }
  QString registratorUdpPortText() const { return _form.registratorUdpPort; }
  QString videoGatePortText() const { return _form.videoGatePort; }
  bool debugLogs() const { return _form.debugLogs; }
  QString selectedInterface() const { return _form.selectedInterface; }
  void setManetText(const QString& text) { setField(&ConfigFormTexts::manet, text); }
  void setTelemetryListenPortText(const QString& text) { setField(&ConfigFormTexts::telemetryListenPort, text); }
  void setRegistratorTimeoutText(const QString& text) { setField(&ConfigFormTexts::registratorTimeout, text); }
  void setRegistratorFirmwareUrlText(const QString& text) { setField(&ConfigFormTexts::registratorFirmwareUrl, text); }
  void setRegistratorUdpPortText(const QString& text) { setField(&ConfigFormTexts::registratorUdpPort, text); }
  void setVideoGatePortText(const QString& text) { setField(&ConfigFormTexts::videoGatePort, text); }
  void setDebugLogs(bool on);

  // The chooser: the selected interface's place in the list (-1 when the list does not
  // hold it), the list's state, its addresses and its error text.
  int selectedInterfaceIndex() const;
  InterfaceListState interfaceListState() const;
  QStringList interfaces() const;
  QString interfacesError() const;
  bool interfaceLost() const;
  QString storedInterface() const { return _config.value().networkInterfaceIp; }

  // Makes a listed address the selected interface (nothing is stored).
  Q_INVOKABLE void selectInterface(const QString& address);
  Q_INVOKABLE void save() { auto saving = saveForm(); }
  Q_INVOKABLE void resetToDefaults() { auto resetting = reset(); }

  Task<> saveForm();
  Task<> reset();

 signals:
  void formChanged();
  void interfacesChanged();
  // A save succeeded: the page closes.
  void closeRequested();

 private:
  void setField(QString ConfigFormTexts::*field, const QString& text);
  void interfaceListArrived();
  static Task<> storeConfig(QPointer<ConfigEditorState> self, AppConfigNotifier* notifier, UserReporter* reporter,
                            ConfigFormTexts form);
  static Task<> storeDefaults(QPointer<ConfigEditorState> self, AppConfigNotifier* notifier, UserReporter* reporter);

  AppConfigNotifierProvider& _config;
  Holder<AsyncValue<QStringList>>& _interfaces;
  Holder<bool>& _developerMode;
  UserReporter& _reporter;
  ConfigFormTexts _form;
  bool _closeRequested = false;
  Subscription _configSubscription;
  Subscription _interfacesSubscription;
  Subscription _developerModeSubscription;
};
