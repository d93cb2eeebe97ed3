#include "kelvane/providers/error_providers.h"

#include <QCoreApplication>
#include <QStringList>

#include <vector>

#include "common/logger/logger.h"

namespace {

// The text shown for an error: its user message, with the headline and each reason
// joined in the active language (the reasons' own texts stay as their makers wrote them).
QString shownText(const ZeError& error) {
  if (!isUserError(&error)) return QString::fromStdString(error.userMessage());
  const std::string joiner = QCoreApplication::translate("UserReporter", " Reason: ").toStdString();
  return QString::fromStdString(static_cast<const UserError&>(error).userMessageJoinedBy(joiner));
}

// The text with each "%1".."%9" replaced by its argument in one pass, so that an argument
// holding a "%2" (a folder's name) stays as it is. A place without an argument stays too.
QString filledIn(const QString& text, const QStringList& arguments) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'%' && i + 1 < text.size() && text.at(i + 1) >= u'1' && text.at(i + 1) <= u'9') {
      const qsizetype index = text.at(i + 1).unicode() - u'1';
      if (index < arguments.size()) {
        out += arguments.at(index);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace

QString ReportText::translated() const {
  return filledIn(QCoreApplication::translate(context, source), arguments);
}

QString ReportText::english() const { return filledIn(QString::fromUtf8(source), arguments); }

UserReporter::UserReporter(Clock& clock) : _clock(clock) {}

void UserReporter::reportUserError(const ZeError& error) {
  publish([report = UserErrorReport{shownText(error), UserReportKind::error}] { return report; });
  logZeError(error);
}

void UserReporter::reportUserError(const ReportText& headline, ErrorPtr cause) {
  const UserError logged(headline.english().toStdString(), cause);
  publish([headline, cause] {
    return UserErrorReport{shownText(UserError(headline.translated().toStdString(), cause)), UserReportKind::error};
  });
  logZeError(logged);
}

void UserReporter::reportUserError(const ErrorPtr& error) {
  if (!error) {
    logError("reportUserError called without an error");
    return;
  }
  reportUserError(*error);
}

void UserReporter::reportUserErrorStr(const QString& text) {
  publish([report = UserErrorReport{text, UserReportKind::error}] { return report; });
  logError(text.toStdString());
}

void UserReporter::reportUserErrorStr(const ReportText& text) {
  publish([text] { return UserErrorReport{text.translated(), UserReportKind::error}; });
  logError(text.english().toStdString());
}

void UserReporter::reportUserStr(const QString& text) {
  publish([report = UserErrorReport{text, UserReportKind::info}] { return report; });
  logInfo(text.toStdString());
}

void UserReporter::reportUserStr(const ReportText& text) {
  publish([text] { return UserErrorReport{text.translated(), UserReportKind::info}; });
  logInfo(text.english().toStdString());
}

Subscription UserReporter::listen(std::function<void(const UserErrorReport&)> fn) {
  Subscription subscription = _reports.listen(std::move(fn));
  if (!_kept.empty()) {
    for (MakeReport& report : _kept) gather(std::move(report));
    _kept.clear();
    if (!_gathering) {
      _gathering = true;
      _gatherTimer = _clock.singleShot(kStartUpGrace, [this] {
        _gathering = false;
        if (!_startUpQueued) _startUp.clear();
      });
    }
    // Made before anything now on its way: it goes first.
    if (!_startUpQueued) _pending.push_front(Pending{{}, nullptr, {}, true});
    _startUpQueued = true;
    schedule();
  }
  return subscription;
}

void UserReporter::publish(MakeReport report) {
  if (!_reports.hasListeners()) {
    keep(std::move(report));
    return;
  }
  if (_gathering) {
    gather(std::move(report));
    if (!_startUpQueued) _pending.push_back(Pending{{}, nullptr, {}, true});
    _startUpQueued = true;
  } else {
    _pending.push_back(Pending{std::move(report), nullptr, {}});
  }
  schedule();
}

void UserReporter::gather(MakeReport report) {
  _startUp.push_back(std::move(report));
  while (_startUp.size() > kKeptReports) _startUp.pop_front();
}

void UserReporter::keep(MakeReport report) {
  _kept.push_back(std::move(report));
  while (_kept.size() > kKeptReports) _kept.pop_front();
}

void UserReporter::schedule() {
  if (_flushTimer && _flushTimer->active()) return;
  _flushTimer = _clock.singleShot(Millis(0), [this] { flush(); });
}

void UserReporter::showBar(const void* owner, std::function<void()> show) {
  if (!_pending.empty()) {
    _pending.push_back(Pending{{}, owner, std::move(show)});
    schedule();
    return;
  }
  _barShown.add(owner);
  show();
}

Subscription UserReporter::listenBars(std::function<void(const void* owner)> fn) {
  return _barShown.listen(std::move(fn));
}

void UserReporter::flush() {
  // Reports made by a listener during this flush wait for the next turn. A report whose
  // listeners have all gone meanwhile is kept for the next one.
  std::deque<Pending> batch = std::exchange(_pending, {});
  std::deque<MakeReport> unheard;
  for (auto& item : batch) {
    if (item.startUp) {
      _startUpQueued = false;
      if (!_reports.hasListeners()) {
        for (MakeReport& report : _startUp) unheard.push_back(std::move(report));
        _startUp.clear();
        continue;
      }
      // The start-up's reports so far as one: their texts in order, one a line.
      UserErrorReport all{QString(), UserReportKind::info};
      QStringList lines;
      for (const MakeReport& make : _startUp) {
        const UserErrorReport one = make();
        lines << one.message;
        if (one.kind == UserReportKind::error) all.kind = UserReportKind::error;
      }
      all.message = lines.join(QLatin1Char('\n'));
      if (!_gathering) _startUp.clear();
      _barShown.add(nullptr);
      _reports.add(all);
      continue;
    }
    if (item.report && !_reports.hasListeners()) {
      unheard.push_back(std::move(item.report));
      continue;
    }
    _barShown.add(item.owner);
    if (item.report) _reports.add(item.report());
    else if (item.show) item.show();
  }
  // Older than whatever was kept while this batch waited: in front of it.
  for (auto it = unheard.rbegin(); it != unheard.rend(); ++it) _kept.push_front(std::move(*it));
  while (_kept.size() > kKeptReports) _kept.pop_front();
}

UserErrorEventsProvider::UserErrorEventsProvider(UserReporter& reporter, QObject* parent)
    : StreamHolder<UserErrorReport>(parent) {
  _subscription = reporter.listen([this](const UserErrorReport& report) { addData(report); });
}

QString UserErrorEventsProvider::message() const {
  const UserErrorReport* r = value().valueOrNull();
  return r ? r->message : QString();
}

bool UserErrorEventsProvider::isError() const {
  const UserErrorReport* r = value().valueOrNull();
  return r && r->kind == UserReportKind::error;
}
