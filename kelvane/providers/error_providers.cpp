#include "kelvane/providers/error_providers.h"

#include <QCoreApplication>

#include "common/logger/logger.h"

namespace {

// The text shown for an error: its user message, with the headline and each reason
// joined in the active language (the reasons' own texts stay as their makers wrote them).
QString shownText(const ZeError& error) {
  if (!isUserError(&error)) return QString::fromStdString(error.userMessage());
  const std::string joiner = QCoreApplication::translate("UserReporter", " Reason: ").toStdString();
  return QString::fromStdString(static_cast<const UserError&>(error).userMessageJoinedBy(joiner));
}

}  // namespace

QString ReportText::shown() const { return QCoreApplication::translate(context, source) + tail; }

UserReporter::UserReporter(Clock& clock) : _clock(clock) {}

void UserReporter::reportUserError(const ReportText& headline, ErrorPtr cause) {
  const UserError shown(headline.shown().toStdString(), cause);
  publish(UserErrorReport{shownText(shown), UserReportKind::error});
  logZeError(UserError(headline.english().toStdString(), std::move(cause)));
}

void UserReporter::reportUserStr(const ReportText& text) {
  publish(UserErrorReport{text.shown(), UserReportKind::info});
  logInfo(text.english().toStdString());
}

void UserReporter::reportUserError(const ZeError& error) {
  publish(UserErrorReport{shownText(error), UserReportKind::error});
  logZeError(error);
}

void UserReporter::reportUserError(const ErrorPtr& error) {
  if (!error) {
    logError("reportUserError called without an error");
    return;
  }
  reportUserError(*error);
}

void UserReporter::reportUserErrorStr(const QString& text) {
  publish(UserErrorReport{text, UserReportKind::error});
  logError(text.toStdString());
}

void UserReporter::reportUserStr(const QString& text) {
  publish(UserErrorReport{text, UserReportKind::info});
  logInfo(text.toStdString());
}

Subscription UserReporter::listen(std::function<void(const UserErrorReport&)> fn) {
  return _reports.listen(std::move(fn));
}

void UserReporter::publish(UserErrorReport report) {
  // A broadcast keeps nothing: with no listener now, the report is only logged.
  if (!_reports.hasListeners()) return;
  _pending.push_back(Pending{std::move(report), nullptr, {}});
  schedule();
}

void UserReporter::schedule() {
  if (_flushTimer && _flushTimer->active()) return;
  _flushTimer = _clock.singleShot(Millis(0), [this] { flush(); });
}

void UserReporter::showBar(const void* owner, std::function<void()> show) {
  if (!_pending.empty()) {
    _pending.push_back(Pending{std::nullopt, owner, std::move(show)});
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
  // Reports made by a listener during this flush wait for the next turn.
  std::deque<Pending> batch = std::exchange(_pending, {});
  for (auto& item : batch) {
    _barShown.add(item.owner);
    if (item.report) _reports.add(*item.report);
    else if (item.show) item.show();
  }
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
