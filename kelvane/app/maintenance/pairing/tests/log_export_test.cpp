/*
 * Checks the helpers behind the log page: the figures and texts worked out from raw buffer sizes,
 * the parsing of a typed buffer size, and the notifier that runs an export and holds its outcome.
 * The first two are plain functions fed from tables. The notifier gets its exporter from the test,
 * which returns a path at once, fails, throws or waits on a Completer, so the test decides when an
 * export ends. Error reports travel through the fixture's reporter and reach the list once
 * settle() has run.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "kelvane/app/maintenance/pairing/log_export.h"
#include "kelvane/app/maintenance/pairing/tests/pairing_test_support.h"
#include "testkit/src/run_task.h"

namespace {

constexpr size_t MiB = kBytesPerMiB;

// Capacities of 100 bytes put the fraction right beside the threshold. They are far below one MiB,
// so their size text reads "0.0 / 0 MiB" whatever the fraction is.
TEST(BufferUsage, TextsFractionAndColourThreshold) {
  const struct {
    size_t used, capacity, entries;
    double fraction;
    bool nearlyFull;
    const char* sizeText;
    const char* count;
  } cases[] = {
      {0, 64 * MiB, 0, 0.0, false, "0.0 / 64 MiB", "0"},
      {size_t(12.3 * MiB), 64 * MiB, 1234, 12.3 / 64, false, "12.3 / 64 MiB", "1234"},
      {85, 100, 3, 0.85, false, "0.0 / 0 MiB", "3"},  // exactly 0.85 stays blue
      {86, 100, 3, 0.86, true, "0.0 / 0 MiB", "3"},
      {64 * MiB, 64 * MiB, 9, 1.0, true, "64.0 / 64 MiB", "9"},
      {10, 0, 1, 0.0, false, "0.0 / 0 MiB", "1"},  // no capacity: an empty bar
      {200, 100, 1, 1.0, true, "0.0 / 0 MiB", "1"},  // clamped
  };
  for (const auto& c : cases) {
    const BufferUsage u = bufferUsageOf(c.used, c.capacity, c.entries);
    // The cast of 12.3 MiB to size_t drops part of a byte, so the quotient lies slightly under
    // 12.3 / 64 and needs a tolerance.
    EXPECT_NEAR(u.fraction, c.fraction, 1e-6) << c.sizeText;
    EXPECT_EQ(u.nearlyFull, c.nearlyFull) << c.used << "/" << c.capacity;
    EXPECT_EQ(u.sizeText(), QString(c.sizeText));
    EXPECT_EQ(u.entryCountText, QString(c.count));
  }
}

// Blanks around the number and leading zeros are accepted, but a sign is not, even a plus. The
// twenty-digit text must give no size rather than a wrapped value that might fall in the range.
TEST(LogBufferSize, WholeNumbersFromOneTo4096) {
  const struct {
    const char* text;
    std::optional<int> size;
  } cases[] = {
      {"1", 1}, {"4096", 4096}, {" 64 ", 64}, {"0064", 64}, {"0", std::nullopt}, {"4097", std::nullopt},
      {"", std::nullopt}, {"  ", std::nullopt}, {"-5", std::nullopt}, {"+5", std::nullopt}, {"6 4", std::nullopt},
      {"12.5", std::nullopt}, {"abc", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLogBufferSizeMb(QString(c.text)), c.size) << "'" << c.text << "'";
}

Task<Result<QString>> readyPath(Result<QString> r) { co_return r; }
// The completer is taken by value, so the coroutine keeps its own copy while suspended. Completing
// the test's copy still ends this wait.
Task<Result<QString>> pathWhen(Completer<QString> c) { co_return co_await c.wait(); }

class LogExportNotifierTest : public ReportsTest {};

TEST_F(LogExportNotifierTest, SuccessGivesThePathAndResetGivesNoneAgain) {
  int exports = 0;
  LogExportNotifier notifier([&] { ++exports; return readyPath(QString("/tmp/rc_log_1.ulg")); }, reporter);
  ASSERT_TRUE(notifier.state().isData());
  // Two levels: the state holds data, and that data is an optional path. Data without a path means
  // nothing has been exported yet.
  EXPECT_FALSE(notifier.state().value()->has_value());

  std::vector<bool> loadingSeen;
  Subscription s = notifier.listen([&](const auto&, const LogExportState& next) { loadingSeen.push_back(next.isLoading()); });
  runTask(notifier.exportLog());
  EXPECT_EQ(**notifier.state().value(), QString("/tmp/rc_log_1.ulg"));
  EXPECT_FALSE(notifier.reset().value()->has_value());
  runTask(notifier.exportLog());
  EXPECT_EQ(exports, 2);
  // The first export gives true then false, reset() gives the next false, and the second export
  // gives true then false again.
  EXPECT_EQ(loadingSeen, (std::vector<bool>{true, false, false, true, false}));
  // A pending report would not be in the list yet, so the check for emptiness means something only
  // after this.
  settle();
  EXPECT_TRUE(reports.empty());
}

TEST_F(LogExportNotifierTest, FailuresReportLogExportFailedAndBecomeTheState) {
  const struct {
    const char* name;
    std::function<Task<Result<QString>>()> exporter;
    const char* internal;
  } cases[] = {
      {"error", [] { return readyPath(Result<QString>(makeInternalError("disk full"))); }, "Internal error. disk full"},
      {"throw", []() -> Task<Result<QString>> { throw std::runtime_error("no folder"); }, "Internal error. no folder"},
  };
  for (const auto& c : cases) {
    reports.clear();
    LogExportNotifier notifier(c.exporter, reporter);
    runTask(notifier.exportLog());
    settle();
    EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport("Log export failed")}) << c.name;
    ASSERT_TRUE(notifier.state().hasError()) << c.name;
    EXPECT_FALSE(notifier.state().isLoading());
    EXPECT_EQ(notifier.state().error()->internalMessage(), c.internal);
  }
}

TEST_F(LogExportNotifierTest, ASecondExportWhileOneRunsIsRefused) {
  Completer<QString> pending;
  int exports = 0;
  LogExportNotifier notifier([&] { ++exports; return pathWhen(pending); }, reporter);
  // The export runs up to its first wait within this call, so exporting() is already true although
  // nobody awaits the task.
  auto first = notifier.exportLog();
  EXPECT_TRUE(notifier.exporting());
  // The refused call ends at once without calling the exporter. Had it waited for the pending
  // path, it could not finish here.
  runTask(notifier.exportLog());
  EXPECT_EQ(exports, 1);
  pending.complete("/d/rc_log_2.ulg");
  runTask(std::move(first));
  EXPECT_EQ(**notifier.state().value(), QString("/d/rc_log_2.ulg"));
}

}  // namespace
