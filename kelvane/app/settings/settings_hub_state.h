#pragma once
// SettingsHubState: the settings hub's state (route "/settings").
//
// It follows the configuration (developer mode, the stored language code) and the
// performance-overlay switch, and it is the only place where developer mode changes:
//   - a press on the version label while developer mode is off and no hold is pending
//     starts a 5 s hold on the injected clock; the release (or the toolkit's cancel of
//     the press) and the state's destruction cancel it; when it fires, developer mode is
//     enabled through the configuration notifier and the outcome reported ("Developer
//     mode enabled", or the user error "Failed to enable developer mode" with the cause);
//   - exitDeveloperMode disables it; on success the overlay is switched off and "Developer
//     mode disabled" reported, on failure "Failed to disable developer mode".
// The stores are not serialised: a second exit while one runs starts a second store. The
// outcome is reported even when the page has gone meanwhile (the notifier, the overlay
// switch and the reporter belong to the state container, which outlives every page).
//
// Everything runs on the one event loop.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "common/async/completer.h"
#include "kelvane/providers/config_providers.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/providers/flag_notifiers.h"
#include "common/time/monotonic_clock.h"

class SettingsHubState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the station for its page.")
  Q_PROPERTY(bool developerMode READ developerMode NOTIFY developerModeChanged)
  Q_PROPERTY(bool performanceOverlay READ performanceOverlay NOTIFY performanceOverlayChanged)
  Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageCodeChanged)
  Q_PROPERTY(QStringList languageCodes READ languageCodes CONSTANT)
  Q_PROPERTY(bool holdPending READ holdPending NOTIFY holdPendingChanged)

 public:
  static constexpr Millis developerModeHold{5000};

  SettingsHubState(AppConfigNotifierProvider& config, FlagNotifierProvider& performanceOverlay,
                   UserReporter& reporter, Clock& clock, QObject* parent = nullptr);
  ~SettingsHubState() override;

  bool developerMode() const { return _developerMode; }
  bool performanceOverlay() const { return _overlay.value(); }
  QString languageCode() const { return _languageCode; }
  bool holdPending() const { return bool(_holdTimer); }

  // The language menu's codes in their order: follow the system, English, Arabic, Spanish.
  static QStringList languageCodes();
  // The name a language code shows: systemDefault for the empty code, the language's own
  // name for "en", "ar" and "es", any other code as itself.
  Q_INVOKABLE static QString languageName(const QString& code, const QString& systemDefault);
  // Whether the menu entry of the code is the stored one.
  Q_INVOKABLE bool isStoredLanguage(const QString& code) const { return code == _languageCode; }
  // Stores the code (not awaited; a failed store changes nothing and is not reported).
  Q_INVOKABLE void chooseLanguage(const QString& code);

  Q_INVOKABLE void pressVersionLabel();
  // The press ended: released or cancelled.
  Q_INVOKABLE void releaseVersionLabel();

  // Negates the overlay switch, whatever the switch control reports.
  Q_INVOKABLE void togglePerformanceOverlay();
  Q_INVOKABLE void exitDeveloperMode();

  // The two stores with their reports; the invokables above start them.
  Task<> enableDeveloperMode();
  Task<> disableDeveloperMode();

 signals:
  void developerModeChanged();
  void performanceOverlayChanged();
  void languageCodeChanged();
  void holdPendingChanged();

 private:
  void cancelHold();
  void holdElapsed();
  static Task<> enableAndReport(AppConfigNotifier* notifier, UserReporter* reporter);
  static Task<> disableAndReport(AppConfigNotifier* notifier, FlagNotifier* overlay, UserReporter* reporter);

  AppConfigNotifierProvider& _config;
  FlagNotifierProvider& _overlay;
  UserReporter& _reporter;
  Clock& _clock;
  bool _developerMode = false;
  QString _languageCode;
  Timer _holdTimer;
  Timer _spentHoldTimer;
  Subscription _configSubscription;
  Subscription _overlaySubscription;
};
