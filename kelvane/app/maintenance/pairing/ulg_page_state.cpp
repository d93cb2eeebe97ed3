/*
 * Turns the log service's figures, the configured buffer size and the export state into properties
 * for the page. refreshUsage() takes a fresh copy of the figures, called by a timer, by changes of
 * configuration or export, and after a clear. A save parses the typed text, stores it through the
 * configuration notifier and returns to the page only if that still exists. Messages are shown by
 * way of the reporter, which also tells the page when another owner's bar takes the place of its
 * own.
 */
#include "kelvane/app/maintenance/pairing/ulg_page_state.h"

#include "kelvane/app/maintenance/pairing/pairing_texts.h"

UlgPageState::UlgPageState(AppConfigNotifierProvider& config, UlgLogService& service,
                           LogExportStateProvider& exportState, UserReporter& reporter, Clock& clock,
                           QObject* parent)
    : QObject(parent),
      _config(config),
      _service(service),
      _exportState(exportState),
      _reporter(reporter),
      _clock(clock),
      _bufferSizeText(QString::number(config.value().logBufferSizeMb)) {
  // Fills the figures before the page can read them; otherwise it would show an unset usage until
  // the first tick a second later.
  refreshUsage();
  _refreshTimer = _clock.periodic(kUsageRefresh, [this] { refreshUsage(); });
  _configSubscription = _config.listen([this](const AppConfig&, const AppConfig&) {
    emit configChanged();
    refreshUsage();
  });
  _exportSubscription = _exportState.listen([this](const LogExportState&, const LogExportState& next) {
    emit exportingChanged();
    refreshUsage();
    onExportState(next);
  });
  _barsSubscription = _reporter.listenBars([this](const void* owner) {
    // The page is told of its own bars too. Without the test of the owner it would dismiss the bar
    // it is just showing.
    if (owner != this) dismissSnackBar();
  });
}

UlgPageState::~UlgPageState() = default;

void UlgPageState::setBufferSizeText(const QString& text) {
  // Stops the echo when a text field is bound both ways: the signal writes the same text back and
  // ends here.
  if (text == _bufferSizeText) return;
  _bufferSizeText = text;
  emit bufferSizeTextChanged();
}

QString UlgPageState::applyButtonText() const {
  return _sizeSaved ? pairingText(kContext, "Saved") : pairingText(kContext, "Apply");
}

// The size, a number and its unit, reads left to right also inside right-to-left text
// (isolated).
QString UlgPageState::currentSettingText() const {
  return pairingText(kContext, "Current setting: ") + QChar(0x2066) + QString::number(configuredBufferSizeMb()) +
         QStringLiteral(" MiB") + QChar(0x2069) +
         pairingText(kContext, " — oldest messages are dropped when the buffer is full.");
}

QString UlgPageState::entryCountText() const {
  return _usage.entryCountText + pairingText(kContext, " messages recorded");
}

QString UlgPageState::exportButtonText() const {
  return exporting() ? pairingText(kContext, "Exporting…") : pairingText(kContext, "Download Log");
}

void UlgPageState::refreshUsage() {
  _usage = bufferUsageOf(_service.usedBytes(), _service.maxBufferBytes(), _service.entryCount());
  emit usageChanged();
}

void UlgPageState::exportLog() {
  if (exporting()) return;
  // The task's own result is not needed, because progress and outcome arrive through the export
  // state's listener.
  auto running = _exportState.notifier().exportLog();
}

void UlgPageState::clearBuffer() {
  _service.clear();
  refreshUsage();
}

void UlgPageState::dismissSnackBar() {
  if (!_snackBarShown) return;
  _snackBarShown = false;
  emit snackBarChanged();
}

void UlgPageState::showSnackBar(const QString& text, bool isError) {
  // The callback belongs to the reporter once handed over. The QPointer turns null when the page
  // is destroyed, so a late call does nothing.
  _reporter.showBar(this, [self = QPointer<UlgPageState>(this), text, isError] {
    if (!self) return;
    self->_snackBarShown = true;
    self->_snackBarText = text;
    self->_snackBarIsError = isError;
    emit self->snackBarChanged();
  });
}

void UlgPageState::onExportState(const LogExportState& state) {
  if (state.isLoading()) return;
  if (state.hasError()) {
    showSnackBar(pairingText(kContext, "Export failed: ") + errorText(*state.error()), true);
    return;
  }
  if (state.isData() && state.value()->has_value()) {
    showSnackBar(pairingText(kContext, "Log saved: ") + **state.value(), false);
    // This calls the listener again with data that holds no path, which matches no branch above
    // and so ends there. The path has already been copied into the bar's text by then.
    _exportState.notifier().reset();
  }
}

// Not a coroutine itself: the text is parsed during the call, so typing on while the save runs
// does not change the size being stored.
Task<> UlgPageState::saveBufferSize() {
  const std::optional<int> size = parseLogBufferSizeMb(_bufferSizeText);
  if (!size) {
    showSnackBar(pairingText(kContext, "Buffer size must be between 1 and 4096 MiB"), true);
    // An empty task that gives the caller something to await on this path too.
    return []() -> Task<> { co_return; }();
  }
  return store(QPointer<UlgPageState>(this), &_config.notifier(), *size);
}

// Static, so that the coroutine holds no plain pointer to the page across its wait. The notifier
// is used directly and must outlive the call.
Task<> UlgPageState::store(QPointer<UlgPageState> self, AppConfigNotifier* notifier, int bufferSizeMb) {
  // Over the newest configuration: a change still being saved meanwhile is kept.
  auto storing = notifier->updateConfigWith([bufferSizeMb](AppConfig next) {
    next.logBufferSizeMb = bufferSizeMb;
    return next;
  });
  Status stored = co_await std::move(storing);
  // The page may have been closed during the wait. The configuration is stored all the same, and
  // only the message or the "Saved" mark is left out.
  if (!self) co_return;
  if (!stored.ok()) {
    self->showSnackBar(pairingText(kContext, "Failed to save config"), true);
    co_return;
  }
  self->markSaved();
}

void UlgPageState::markSaved() {
  const bool was = _sizeSaved;
  _sizeSaved = true;
  if (!was) emit sizeSavedChanged();
  // Assigning a new timer replaces the one from an earlier save, so the mark lasts the full two
  // seconds from the latest success. The signal above is skipped when the mark was already
  // showing.
  _savedTimer = _clock.singleShot(kSavedShown, [this] {
    _sizeSaved = false;
    emit sizeSavedChanged();
  });
}
