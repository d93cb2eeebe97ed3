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
// they were made. A report made while nobody listens (during start-up, before the window
// and its snack bar exist; on the start-up error screen) is kept, the newest kKeptReports
// of them, and once a listener comes they are delivered as one report like any later one:
// their texts in order, one a line, an error when any of them is. A report made within
// kStartUpGrace of that joins them: the one report is delivered again with its line
// added. So the reports of the start-up reach the pilot when the window is up, none of
// them hidden by the next one (each report replaces the one shown). A ReportText is
// translated when it is delivered, in the language of the screen that shows it, which is
// known only once the stored settings are read.

#include <deque>
#include <functional>

#include <QString>
#include <QStringList>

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

// A text for the pilot, in one form wherever it is raised (a service, the start-up): the
// source text in English, marked for the catalogue with QT_TRANSLATE_NOOP(context, ...),
// and the texts that take the places of its "%1".."%9" as they stand (an address, a
// folder; a "%2" inside an argument stays). The log gets the English source filled in,
// the same whatever the pilot's language (the language the screens fall back to, Arabic
// where nothing of the system's matches, is theirs alone); the snack bar gets it looked
// up in the screens' catalogue when it is delivered, so that a report made before the
// translator is installed (start-up) is shown translated too.
struct ReportText {
  const char* context = "";
  const char* source = "";
  QStringList arguments = {};

  // In the application's language now.
  QString translated() const;
  // The source text filled in: the log's words.
  QString english() const;
};

class UserReporter {
 public:
  // The most reports kept while nobody listens; beyond it the oldest go (each is logged).
  static constexpr size_t kKeptReports = 8;
  // How long after the kept reports are taken by a listener later reports still join
  // them: what the start-up's first moments on the screen say (the network found down at
  // the first look) does not hide what the start-up said before.
  static constexpr Millis kStartUpGrace{2000};

  explicit UserReporter(Clock& clock);
  UserReporter(const UserReporter&) = delete;
  UserReporter& operator=(const UserReporter&) = delete;

  // The error's userMessage as an error report, its " Reason: " in the active language;
  // logs the error's formatted text at its level. Never fails.
  void reportUserError(const ZeError& error);
  // The same for a shared error; a null error reports nothing but is logged as such.
  void reportUserError(const ErrorPtr& error);
  // The headline as a UserError over the cause, translated when delivered; logged in
  // English.
  void reportUserError(const ReportText& headline, ErrorPtr cause);
  // The text as an error report; logged at error level.
  void reportUserErrorStr(const QString& text);
  // The same, translated when delivered; logged in English.
  void reportUserErrorStr(const ReportText& text);
  // The text as an information report; logged at info level.
  void reportUserStr(const QString& text);
  // The same, translated when delivered; logged in English.
  void reportUserStr(const ReportText& text);

  // The reports kept until now (as one, which reports of the next kStartUpGrace join) and
  // every report made from now on, in order, in a later turn of the event loop.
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
  // A report's text is made when it is delivered.
  using MakeReport = std::function<UserErrorReport()>;
  struct Pending {
    MakeReport report;  // else a page's bar, or the start-up's reports
    const void* owner = nullptr;
    std::function<void()> show;
    bool startUp = false;  // the start-up's reports so far, as one
  };
  void publish(MakeReport report);
  void keep(MakeReport report);
  void gather(MakeReport report);
  void flush();
  void schedule();

  Clock& _clock;
  BroadcastStream<UserErrorReport> _reports;
  BroadcastStream<const void*> _barShown;
  std::deque<Pending> _pending;
  // Reports made while nobody listened, oldest first.
  std::deque<MakeReport> _kept;
  // The start-up's reports: the kept ones and those made within kStartUpGrace of the
  // listener that took them, shown as one.
  std::deque<MakeReport> _startUp;
  bool _gathering = false;
  bool _startUpQueued = false;
  Timer _gatherTimer;
  Timer _flushTimer;
};

// userErrorEventsProvider: the latest report as a stream holder (loading until the first
// report), for the application's snack-bar listener. It listens to the reporter from its
// making on, and gets the reports kept until then when it is the first to listen. Every
// report notifies, equal or not.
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
