/*
 * Keeps the texts being edited apart from the stored configuration and joins the two only on a
 * save or a reset. Edits change the form and signal the page; changes of the configuration, the
 * interface list or developer mode signal that the interface values must be read again. Saving
 * checks the form first, then a static coroutine stores it and either reports the failure or asks
 * the page to close.
 */
#include "kelvane/app/settings/config_editor_state.h"

#include <QtGlobal>

#include "kelvane/app/settings/settings_texts.h"

namespace {
constexpr char kAppConfigContext[] = "AppConfigPage";
// Only marked for translation here; settingsText gets it together with the context when a failure
// is reported, so the context literal must stay equal to kAppConfigContext.
constexpr const char* kSaveFailed = QT_TRANSLATE_NOOP("AppConfigPage", "Failed to save config");
}

ConfigEditorState::ConfigEditorState(AppConfigNotifierProvider& config, Holder<AsyncValue<QStringList>>& interfaces,
                                     Holder<bool>& developerMode, UserReporter& reporter, QObject* parent)
    : QObject(parent),
      _config(config),
      _interfaces(interfaces),
      _developerMode(developerMode),
      _reporter(reporter),
      _form(configFormTexts(config.value())) {
  // The stored interface and the lost-interface flag are read from the configuration, so they are
  // announced again; the form is left as the pilot edited it.
  _configSubscription = _config.listen([this](const AppConfig&, const AppConfig&) { emit interfacesChanged(); });
  _interfacesSubscription =
      _interfaces.listen([this](const AsyncValue<QStringList>&, const AsyncValue<QStringList>&) { interfaceListArrived(); });
  _developerModeSubscription = _developerMode.listen([this](const bool&, const bool&) { emit interfacesChanged(); });
}

void ConfigEditorState::setField(QString ConfigFormTexts::*field, const QString& text) {
  // An unchanged text emits nothing, which keeps a field bound both ways from signalling itself in
  // a loop.
  if (_form.*field == text) return;
  _form.*field = text;
  emit formChanged();
}

void ConfigEditorState::setDebugLogs(bool on) {
  if (_form.debugLogs == on) return;
  _form.debugLogs = on;
  emit formChanged();
}

int ConfigEditorState::selectedInterfaceIndex() const {
  if (_form.selectedInterface.isEmpty()) return -1;
  return interfaces().indexOf(_form.selectedInterface);
}

ConfigEditorState::InterfaceListState ConfigEditorState::interfaceListState() const {
  const AsyncValue<QStringList>& list = _interfaces.value();
  // An error is tested first, so it wins over a loading flag or a value held beside it.
  if (list.hasError()) return InterfaceListState::Failed;
  if (list.isLoading() || !list.hasValue()) return InterfaceListState::Loading;
  return list.value()->isEmpty() ? InterfaceListState::Empty : InterfaceListState::Listed;
}

QStringList ConfigEditorState::interfaces() const {
  const QStringList* list = _interfaces.value().valueOrNull();
  return list ? *list : QStringList{};
}

QString ConfigEditorState::interfacesError() const {
  const ErrorPtr& error = _interfaces.value().error();
  return error ? QString::fromStdString(userText(*error)) : QString();
}

bool ConfigEditorState::interfaceLost() const {
  const QString stored = storedInterface();
  const QStringList* list = _interfaces.value().valueOrNull();
  // Compares the stored interface, not the one selected in the form, and stays false while no list
  // is known.
  return _developerMode.value() && !stored.isEmpty() && list && !list->contains(stored);
}

void ConfigEditorState::selectInterface(const QString& address) {
  if (_form.selectedInterface == address) return;
  _form.selectedInterface = address;
  emit formChanged();
  // The selected index depends on the form but is notified by interfacesChanged, so both signals
  // are needed.
  emit interfacesChanged();
}

void ConfigEditorState::interfaceListArrived() {
  // With no list value the pointer is null and the selection is kept; a known but empty list
  // clears it.
  const QStringList* list = _interfaces.value().valueOrNull();
  // A vanished interface stays unselected even when it comes back: the pilot chooses again.
  if (list && !_form.selectedInterface.isEmpty() && !list->contains(_form.selectedInterface)) {
    _form.selectedInterface.clear();
    emit formChanged();
  }
  emit interfacesChanged();
}

Task<> ConfigEditorState::saveForm() {
  const ConfigFormCheck check = checkConfigForm(_form, _config.value());
  if (!check.config) {
    _reporter.reportUserErrorStr(settingsText(kAppConfigContext, check.failure));
    // The caller still gets a task to await, one that has nothing to do.
    return []() -> Task<> { co_return; }();
  }
  return storeConfig(QPointer<ConfigEditorState>(this), &_config.notifier(), &_reporter, _form);
}

Task<> ConfigEditorState::reset() {
  return storeDefaults(QPointer<ConfigEditorState>(this), &_config.notifier(), &_reporter);
}

// Static because the page may go during the store: the QPointer turns null with it, while the
// notifier and reporter are reached through their own pointers.
Task<> ConfigEditorState::storeConfig(QPointer<ConfigEditorState> self, AppConfigNotifier* notifier,
                                      UserReporter* reporter, ConfigFormTexts form) {
  // The form passed its check in saveForm, and passing depends on the form alone.
  auto storing = notifier->updateConfigWith([form = std::move(form)](const AppConfig& newest) {
    // The check runs again over the newest configuration, so keys outside the form come from that
    // one and not from the one seen in saveForm.
    return checkConfigForm(form, newest).config.value_or(newest);
  });
  Status stored = co_await std::move(storing);
  if (!stored.ok()) {
    // Reported whether or not the page is still shown.
    reporter->reportUserError(makeUserError(settingsText(kAppConfigContext, kSaveFailed).toStdString(), stored.error()));
    co_return;
  }
  if (!self || self->_closeRequested) co_return;
  // Set before the signal, so a second save that ends later, or one ending inside a handler, does
  // not ask again.
  self->_closeRequested = true;
  emit self->closeRequested();
}

Task<> ConfigEditorState::storeDefaults(QPointer<ConfigEditorState> self, AppConfigNotifier* notifier,
                                        UserReporter* reporter) {
  auto storing = notifier->resetToDefaults();
  Status stored = co_await std::move(storing);
  if (!stored.ok()) {
    reporter->reportUserError(makeUserError(settingsText(kAppConfigContext, kSaveFailed).toStdString(), stored.error()));
    co_return;
  }
  if (!self) co_return;
  // The notifier sets its state before its task ends, so the value read here is already the reset
  // one.
  self->_form = configFormTexts(self->_config.value());
  emit self->formChanged();
  emit self->interfacesChanged();
}
