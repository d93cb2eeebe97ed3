#include "kelvane/app/shell/user_report_listener.h"

UserReportListener::UserReportListener(UserReporter& reporter, Clock& clock, QObject* parent)
    : QObject(parent), _clock(clock) {
  _subscription = reporter.listen([this](const UserErrorReport& report) { show(report); });
  // A page's own bar shown: this one goes (no owner is this bar's own report).
  _barsSubscription = reporter.listenBars([this](const void* owner) {
    if (!owner) return;
    _hideTimer.reset();
    hide();
  });
}

void UserReportListener::show(const UserErrorReport& report) {
  _hideTimer.reset();
  _shown = true;
  _text = report.message;
  _kind = report.kind;
  ++_serial;
  // The handle is not touched from inside its own callback.
  _hideTimer = _clock.singleShot(kDisplayTime, [this] { hide(); });
  emit reportChanged();
}

void UserReportListener::dismiss() {
  _hideTimer.reset();
  hide();
}

void UserReportListener::hide() {
  if (!_shown) return;
  _shown = false;
  emit reportChanged();
}
