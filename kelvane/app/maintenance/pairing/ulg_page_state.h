#pragma once
// UlgPageState: the flight-data log page's state (route "/ulg", "Transport Log").
//
//   The usage tile: the buffer's used size, capacity, fill fraction and entry count,
//     read from the service now, every 1 s (on the injected Clock) while the state lives,
//     and whenever the configuration or the export state changes.
//   The size field: its text starts as the configured logBufferSizeMb and is not
//     refilled. applyBufferSize(): the trimmed text must be a whole number of 1..4096,
//     else the page's error snack bar "Buffer size must be between 1 and 4096 MiB" and
//     nothing is stored; otherwise the configuration with only logBufferSizeMb replaced
//     is stored: a failure shows "Failed to save config", success shows the button's
//     "Saved" for 2 s (a new success restarts the 2 s).
//   exportLog(): starts the export (refused while one runs). The page follows the export
//     state: a path shows "Log saved: <path>" and resets the state to none; a failure
//     shows the error snack bar "Export failed: <failure text>".
//   clearBuffer(): the dialog's "Clear" empties the ring buffer; "Cancel" calls nothing.
//
// The page's snack bar (snackBarText / snackBarIsError, snackBarShown) stays until
// dismissed; its "Copy" action puts snackBarText, the whole text, on the clipboard. A
// save that ends after the state is gone shows nothing.
//
// The notifier holders, the service and the clock must outlive the state.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "common/async/completer.h"
#include "kelvane/providers/config_providers.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/app/maintenance/pairing/log_export.h"
#include "common/time/monotonic_clock.h"
#include "kelvane/ulg/ulg_log_service.h"

class UlgPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the station for its page.")
  Q_PROPERTY(QString bufferSizeText READ bufferSizeText WRITE setBufferSizeText NOTIFY bufferSizeTextChanged)
  Q_PROPERTY(bool sizeSaved READ sizeSaved NOTIFY sizeSavedChanged)
  Q_PROPERTY(QString applyButtonText READ applyButtonText NOTIFY sizeSavedChanged)
  Q_PROPERTY(int configuredBufferSizeMb READ configuredBufferSizeMb NOTIFY configChanged)
  Q_PROPERTY(QString currentSettingText READ currentSettingText NOTIFY configChanged)
  Q_PROPERTY(QString usageSizeText READ usageSizeText NOTIFY usageChanged)
  Q_PROPERTY(double usageFraction READ usageFraction NOTIFY usageChanged)
  Q_PROPERTY(bool usageNearlyFull READ usageNearlyFull NOTIFY usageChanged)
  Q_PROPERTY(QString entryCountText READ entryCountText NOTIFY usageChanged)
  Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)
  Q_PROPERTY(QString exportButtonText READ exportButtonText NOTIFY exportingChanged)
  Q_PROPERTY(bool snackBarShown READ snackBarShown NOTIFY snackBarChanged)
  Q_PROPERTY(QString snackBarText READ snackBarText NOTIFY snackBarChanged)
  Q_PROPERTY(bool snackBarIsError READ snackBarIsError NOTIFY snackBarChanged)

 public:
  static constexpr const char* kContext = "UlgScreen";
  static constexpr Millis kUsageRefresh{1000};
  static constexpr Millis kSavedShown{2000};

  // The reporter keeps one snack bar at a time (its own reports' and this page's).
  UlgPageState(AppConfigNotifierProvider& config, UlgLogService& service, LogExportStateProvider& exportState,
               UserReporter& reporter, Clock& clock, QObject* parent = nullptr);
  ~UlgPageState() override;

  QString bufferSizeText() const { return _bufferSizeText; }
  void setBufferSizeText(const QString& text);
  bool sizeSaved() const { return _sizeSaved; }
  QString applyButtonText() const;
  int configuredBufferSizeMb() const { return _config.value().logBufferSizeMb; }
  QString currentSettingText() const;

  const BufferUsage& usage() const { return _usage; }
  QString usageSizeText() const { return _usage.sizeText(); }
  double usageFraction() const { return _usage.fraction; }
  bool usageNearlyFull() const { return _usage.nearlyFull; }
  // "<count> messages recorded"
  QString entryCountText() const;

  bool exporting() const { return _exportState.value().isLoading(); }
  QString exportButtonText() const;

  bool snackBarShown() const { return _snackBarShown; }
  QString snackBarText() const { return _snackBarText; }
  bool snackBarIsError() const { return _snackBarIsError; }

  Q_INVOKABLE void applyBufferSize() { auto saving = saveBufferSize(); }
  Q_INVOKABLE void exportLog();
  Q_INVOKABLE void clearBuffer();
  Q_INVOKABLE void refreshUsage();
  // "Copy" pressed: the snack bar goes (the page has put its text on the clipboard).
  Q_INVOKABLE void dismissSnackBar();

  Task<> saveBufferSize();

 signals:
  void bufferSizeTextChanged();
  void sizeSavedChanged();
  void configChanged();
  void usageChanged();
  void exportingChanged();
  void snackBarChanged();

 private:
  void showSnackBar(const QString& text, bool isError);
  void onExportState(const LogExportState& state);
  void markSaved();
  static Task<> store(QPointer<UlgPageState> self, AppConfigNotifier* notifier, int bufferSizeMb);

  AppConfigNotifierProvider& _config;
  UlgLogService& _service;
  LogExportStateProvider& _exportState;
  UserReporter& _reporter;
  Clock& _clock;
  QString _bufferSizeText;
  bool _sizeSaved = false;
  BufferUsage _usage;
  bool _snackBarShown = false;
  QString _snackBarText;
  bool _snackBarIsError = false;
  Timer _refreshTimer;
  Timer _savedTimer;
  Subscription _configSubscription;
  Subscription _exportSubscription;
  Subscription _barsSubscription;
};
