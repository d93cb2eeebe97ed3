#pragma once
// User reports: every failure or notice the pilot must see goes through the one
// UserReporter of the state container, which publishes it on its broadcast stream of
// UserErrorReport (the application shows each as a snack bar) and writes it to the
// application log.
//
// The reporter is an object, not a process-wide function: the StateContainer owns it
// and everything that reports is given a UserReporter& through its constructor (the
// settings notifiers, the service manager, its services). It outlives them all: the
// container destroys it last.
//
// Delivery: a report is logged at once and delivered to the stream's listeners in a
// later turn of the event loop (a 0 ms timer of the injected Clock), reports in the order
// they were made. A report made while nobody listens is only logged: before the main
// application is built (during start-up) and on the start-up error screen the stream has
// no listener, and such reports are never shown later.

#include <deque>
#include <optional>
#include <functional>

#include <QString>

#include "common/async/stream.h"
#include "common/errors/error_types.h"
#include "kelvane/providers/state_holder.h"
#include "common/time/monotonic_clock.h"

enum class UserReportKind {
  info,   // a notice or confirmation: shown green
  error,  // a failure: shown red
};

struct UserErrorReport {
  QString message;  // the exact text shown
  UserReportKind kind = UserReportKind::error;

  bool operator==(const UserErrorReport&) const = default;
};

// A report text that a service raises: English as the service wrote it, which is what
// the log gets in every language, and looked up in the screens' catalogue under its
// context only for the snack bar. The tail (an address) is added to both as it is.
// The language the screens fall back to (Arabic, where nothing of the system's matches)
// is theirs alone: the log reads the same whatever the pilot's language.
struct ReportText {
  const char* context;  // the catalogue's context of the source
  const char* source;   // English, marked with QT_TRANSLATE_NOOP(context, ...)
  QString tail = {};

  QString english() const { return QString::fromUtf8(source) + tail; }
  QString shown() const;
};

class UserReporter {
 public:
  explicit UserReporter(Clock& clock);
  UserReporter(const UserReporter&) = delete;
  UserReporter& operator=(const UserReporter&) = delete;

  // The error's userMessage as an error report, its " Reason: " in the active language;
  // logs the error's formatted text at its level. Never fails.
  void reportUserError(const ZeError& error);
  // The same for a shared error; a null error reports nothing but is logged as such.
  void reportUserError(const ErrorPtr& error);
  // The text as an error report; logged at error level.
  void reportUserErrorStr(const QString& text);
  // The text as an information report; logged at info level.
  void reportUserStr(const QString& text);
  // A service's headline over its cause, or its notice: shown in the station's language,
  // logged in English (see ReportText).
  void reportUserError(const ReportText& headline, ErrorPtr cause);
  void reportUserStr(const ReportText& text);

  // Every report made from now on, in order, in a later turn of the event loop.
  [[nodiscard]] Subscription listen(std::function<void(const UserErrorReport&)> fn);
  bool hasListeners() const { return _reports.hasListeners(); }

  // One snack bar at a time, the application's (the reports) and the pages' own. A page
  // shows its bar through showBar: the bars shown are told to go (barShown with the
  // page as owner), then show runs. Delivering a report tells them the same, with no
  // owner, just before the report's listeners get it. A bar asked for while reports
  // are on their way waits behind them, so that bars come in the order they were asked
  // for and the last one stays: the page's "Export failed: ..." after the report of the
  // failure that caused it. With nothing on its way it is shown at once.
  void showBar(const void* owner, std::function<void()> show);
  // Each bar that can be shown listens, and hides itself when the owner is not itself.
  [[nodiscard]] Subscription listenBars(std::function<void(const void* owner)> fn);

 private:
  struct Pending {
    std::optional<UserErrorReport> report;  // else a page's bar
    const void* owner = nullptr;
    std::function<void()> show;
  };
  void publish(UserErrorReport report);
  void flush();
  void schedule();

  Clock& _clock;
  BroadcastStream<UserErrorReport> _reports;
  BroadcastStream<const void*> _barShown;
  std::deque<Pending> _pending;
  Timer _flushTimer;
};

// userErrorEventsProvider: the latest report as a stream holder (loading until the first
// report), for the application's snack-bar listener. Made when the main application is
// built: it listens to the reporter from then on, so reports made before stay only
// logged. Every report notifies, equal or not.
class UserErrorEventsProvider : public StreamHolder<UserErrorReport> {
  Q_OBJECT
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(bool isError READ isError NOTIFY changed)

 public:
  explicit UserErrorEventsProvider(UserReporter& reporter, QObject* parent = nullptr);

  // The latest report's text and kind (empty and false before the first).
  QString message() const;
  bool isError() const;

 private:
  Subscription _subscription;
};
