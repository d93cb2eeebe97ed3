/*
 * Mirrors two configuration fields and the overlay flag into Qt change signals, and turns a long
 * press on the version label into a switch to developer mode. Data goes round in one direction: a
 * call from the page starts a store through a notifier, and the mirrored fields change when the
 * configuration listener hears the new value, not when the call is made. The hold timer doubles as
 * the pending flag, so each change to it is followed by holdPendingChanged.
 */
#include "kelvane/app/settings/settings_hub_state.h"

#include <utility>

#include "kelvane/app/settings/settings_texts.h"

namespace {
constexpr char kSettingsHubContext[] = "SettingsHubPage";
}

SettingsHubState::SettingsHubState(AppConfigNotifierProvider& config, FlagNotifierProvider& performanceOverlay,
                                   UserReporter& reporter, Clock& clock, QObject* parent)
    : QObject(parent),
      _config(config),
      _overlay(performanceOverlay),
      _reporter(reporter),
      _clock(clock),
      _developerMode(config.value().developerModeEnabled),
      _languageCode(config.value().languageCode) {
  // Each field is compared with its copy, so a change to some other key, such as a port, emits
  // nothing. The copy is updated before the signal because a handler reads it back through the
  // getter.
  _configSubscription = _config.listen([this](const AppConfig&, const AppConfig& next) {
    if (next.developerModeEnabled != _developerMode) {
      _developerMode = next.developerModeEnabled;
      emit developerModeChanged();
    }
    if (next.languageCode != _languageCode) {
      _languageCode = next.languageCode;
      emit languageCodeChanged();
    }
  });
  // No copy is kept here: performanceOverlay() reads the flag itself, so the signal is passed on
  // without comparing.
  _overlaySubscription = _overlay.listen([this](const bool&, const bool&) { emit performanceOverlayChanged(); });
}

SettingsHubState::~SettingsHubState() = default;

QStringList SettingsHubState::languageCodes() {
  return {QString(), QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("es")};
}

QString SettingsHubState::languageName(const QString& code, const QString& systemDefault) {
  if (code.isEmpty()) return systemDefault;
  if (code == QLatin1String("en")) return QStringLiteral("English");
  if (code == QLatin1String("ar")) return QString::fromUtf8("\u0627\u0644\u0639\u0631\u0628\u064A\u0629");
  if (code == QLatin1String("es")) return QString::fromUtf8("Espa\u00F1ol");
  return code;
}

void SettingsHubState::chooseLanguage(const QString& code) {
  // Not awaited: the task runs to its end on its own, and its outcome is not looked at.
  auto storing = _config.notifier().updateLanguageCode(code);
}

void SettingsHubState::pressVersionLabel() {
  // A second press during a hold does not restart it: with presses at 0 and 3000 ms and no
  // release, the hold still ends at 5000 ms.
  if (_developerMode || _holdTimer) return;
  _spentHoldTimer.reset();
  _holdTimer = _clock.singleShot(developerModeHold, [this] { holdElapsed(); });
  emit holdPendingChanged();
}

void SettingsHubState::releaseVersionLabel() { cancelHold(); }

void SettingsHubState::cancelHold() {
  // A release after the hold has run out lands here with no timer, so it emits nothing and does
  // not stop the store already started.
  if (!_holdTimer) return;
  _holdTimer.reset();
  emit holdPendingChanged();
}

void SettingsHubState::holdElapsed() {
  // Called from inside the timer's own call: its handle is kept (spent) until the next
  // press or the state's end rather than destroyed under the call.
  _holdTimer->cancel();
  // The move has to leave _holdTimer empty before the signal: holdPending() reads it, and a set
  // timer would block later presses.
  _spentHoldTimer = std::move(_holdTimer);
  emit holdPendingChanged();
  auto enabling = enableDeveloperMode();
}

void SettingsHubState::togglePerformanceOverlay() { _overlay.notifier().toggle(); }

void SettingsHubState::exitDeveloperMode() { auto disabling = disableDeveloperMode(); }

Task<> SettingsHubState::enableDeveloperMode() { return enableAndReport(&_config.notifier(), &_reporter); }

Task<> SettingsHubState::disableDeveloperMode() {
  return disableAndReport(&_config.notifier(), &_overlay.notifier(), &_reporter);
}

// Static, with its collaborators passed as pointers, so that the suspended coroutine holds no
// reference to a state that may be destroyed before the store ends.
Task<> SettingsHubState::enableAndReport(AppConfigNotifier* notifier, UserReporter* reporter) {
  auto storing = notifier->enableDeveloperMode();
  Status stored = co_await std::move(storing);
  if (stored.ok()) {
    reporter->reportUserStr(settingsText(kSettingsHubContext, "Developer mode enabled"));
  } else {
    reporter->reportUserError(
        makeUserError(settingsText(kSettingsHubContext, "Failed to enable developer mode").toStdString(), stored.error()));
  }
}

Task<> SettingsHubState::disableAndReport(AppConfigNotifier* notifier, FlagNotifier* overlay,
                                          UserReporter* reporter) {
  auto storing = notifier->disableDeveloperMode();
  Status stored = co_await std::move(storing);
  if (stored.ok()) {
    // The overlay is closed after the store has succeeded; a failed store leaves it as it was,
    // along with developer mode.
    overlay->close();
    reporter->reportUserStr(settingsText(kSettingsHubContext, "Developer mode disabled"));
  } else {
    reporter->reportUserError(
        makeUserError(settingsText(kSettingsHubContext, "Failed to disable developer mode").toStdString(), stored.error()));
  }
}
