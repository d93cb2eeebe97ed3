#pragma once
// Reports collected from a reporter on a fake clock, and tasks a test finishes by hand.

#include <gtest/gtest.h>

#include <vector>

#include "common/async/completer.h"
#include "kelvane/providers/error_providers.h"
#include "testkit/src/fake_clock.h"

class ReportsTest : public ::testing::Test {
 protected:
  ReportsTest() {
    reportsSubscription = reporter.listen([this](const UserErrorReport& r) { reports.push_back(r); });
  }
  // Delivers the reports made so far (the reporter hands them over on a 0 ms timer).
  void settle() { clock.advance(Millis(0)); }

  FakeClock clock;
  UserReporter reporter{clock};
  std::vector<UserErrorReport> reports;
  Subscription reportsSubscription;
};

inline UserErrorReport errorReport(const QString& text) { return {text, UserReportKind::error}; }
inline UserErrorReport infoReport(const QString& text) { return {text, UserReportKind::info}; }

// A status that is ready at once.
inline Task<Status> readyStatus(Status s) { co_return s; }
// A status that arrives when the completer is completed.
inline Task<Status> statusWhen(Completer<Status> c) {
  Result<Status> r = co_await c.wait();
  if (!r.ok()) co_return Status(r.error());
  co_return std::move(r).value();
}
