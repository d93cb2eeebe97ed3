#pragma once
// Shared helpers of the map-state tests: the application database of a fresh application
// folder, the user reports as the screens would see them, and reading the log.

#include "testkit/src/log_capture.h"
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "kelvane/providers/error_providers.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "common/logger/logger.h"
#include "testkit/station/temp_app_folder.h"

// Runs a task to its end on the event loop, bounded in real time.
template <typename T>
T runTask(QCoro::Task<T> task, int maxMs = 10000) {
  auto r = spinTask(std::move(task), maxMs);
  EXPECT_TRUE(r.finished) << "task did not finish";
  if (!r.value) throw std::runtime_error("task did not finish");
  return std::move(*r.value);
}
inline void runTask(QCoro::Task<> task, int maxMs = 10000) {
  EXPECT_TRUE(spinTask(std::move(task), maxMs)) << "task did not finish";
}

// A task started now and run by the event loop while the test goes on.
class Background {
 public:
  explicit Background(QCoro::Task<> task) : _done(std::make_shared<bool>(false)) {
    auto run = [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
      co_await std::move(t);
      *d = true;
    };
    _runner.emplace(run(std::move(task), _done));
  }
  bool finished() const { return *_done; }
  bool wait(int maxMs = 15000) {
    return spinUntil([d = _done] { return *d; }, maxMs);
  }

 private:
  std::shared_ptr<bool> _done;
  std::optional<QCoro::Task<>> _runner;
};

// app.db of a fresh application folder, with a statement runner whose failure fails
// the test.
class TestAppDatabase {
 public:
  explicit TestAppDatabase(Clock& clock) : _folder(clock) {}

  std::shared_ptr<SqliteDatabase> db() const { return _folder.db; }
  void exec(const QString& sql) {
    Status s = _folder.execute(sql);
    ASSERT_TRUE(s.ok()) << sql.toStdString();
  }

 private:
  TempAppFolder _folder;
};

// The reports as the screens see them: delivered in a later turn of the (fake) clock.
class ReportLog {
 public:
  ReportLog(UserReporter& reporter, FakeClock& clock) : _clock(clock) {
    _sub = reporter.listen([this](const UserErrorReport& r) { _reports.push_back(r); });
  }
  const std::vector<UserErrorReport>& reports() {
    _clock.advance(Millis(0));
    return _reports;
  }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& r : reports()) out.push_back(r.message.toStdString());
    return out;
  }

 private:
  FakeClock& _clock;
  std::vector<UserErrorReport> _reports;
  Subscription _sub;
};


inline int filesBelow(const QString& folder) {
  int n = 0;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    ++n;
  }
  return n;
}
