/*
 * Runs the process-wide logger against files in a temporary folder and against captured standard
 * output and error, and compares whole outputs once the time stamps are replaced. The logger is
 * shared state, so the fixture shuts it down before and after each of its tests; a test then
 * chooses its start with initLogger, or logs without it to get the console fallback. Level, target
 * file and the report of a file problem belong to one run, from init to shut-down, and many tests
 * check what such a run keeps or forgets.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <regex>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtGlobal>

#include "common/logger/logger.h"
#include "testkit/src/file_text.h"

// The string given here, not the "qt" of uncategorised messages, must appear as the logger name of
// the routed line.
Q_LOGGING_CATEGORY(testCategory, "station.test")

namespace {

// Every line start that carries a time stamp gets "[T]" instead, so whole files can be
// compared; the time stamp's own form is tested separately.
std::string withoutTimes(const std::string& text) {
  // A stamp counts only at the start of the text or after a real line break, so one inside a line,
  // as in the escaped forged record, stays visible to the comparison. $1 puts the matched line
  // break back.
  static const std::regex stamp(R"((^|\n)\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?\])");
  return std::regex_replace(text, stamp, "$1[T]");
}

// An error of the lower level, which the system itself never makes.
class DebugLevelError : public ZeError {
 public:
  // The level handed to the base class is what logZeError filters by: at the starting level INFO
  // this error writes nothing, at FINE it writes "quiet" and then "detail".
  DebugLevelError() : ZeError(ZeLogLevel::debug) {}
  ZeErrorKind kind() const override { return ZeErrorKind::other; }
  std::string userMessage() const override { return "quiet"; }
  std::string internalMessage() const override { return "detail"; }
  std::string stackTraceString() const override { return {}; }
};

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A logger still running, even on its console fallback, would ignore the test's own
    // initLogger, so each test has to begin from a shut-down one.
    shutdownLogger();
    ASSERT_TRUE(_dir.isValid());
  }
  void TearDown() override { shutdownLogger(); }

  std::string path(const char* name = "app.log") const { return _dir.filePath(name).toStdString(); }

  // Removed by the destructor, which runs after TearDown has shut the logger down.
  QTemporaryDir _dir;
};

struct LineCase {
  const char* name;
  // Runs right after a fresh initLogger, so the level is INFO unless the function lowers it
  // itself.
  std::function<void()> log;
  std::string expected;  // the file's content with "[T]" for each time stamp
};

TEST_F(LoggerTest, WritesRecordsInTheLineFormat) {
  // The blanks and line break after "#1 main" are deliberate: the expected texts end in "#1 main"
  // and a single line break, so the tail must be trimmed before the record is ended.
  auto timeout = makeUserError("Timeout", makeTimeoutError("Request timeout", "#0 wait\n#1 main  \n"));
  auto userWithStack = makeUserError("Timeout", makeTimeoutError("t", "#0 f"));
  // Written unescaped, this message would start a second record with its own stamp and level. The
  // break has to come out as a backslash and an n, which keeps it all in one INFO line.
  auto forged = std::string("fake\n[2026-01-01T00:00:00.000] [SEVERE] [app] forged\r");
  // An error's text follows the message after ". " unless the message already contains it:
  // "Failed" with "boom" gives "Failed. boom", while "Failed: boom" stays as it is. A stack passed
  // by the caller is kept beside a user error but dropped beside an internal or timeout error,
  // even when that error has no stack of its own.
  const std::vector<LineCase> cases = {
      {"info", [] { logInfo("Network is down"); }, "[T] [INFO] [app] Network is down\n"},
      {"debug below the root level", [] { logDebug("hidden"); }, ""},
      {"debug after lowering the level",
       [] {
         setLoggerLevel(LogLevel::fine);
         logDebug("shown");
       },
       "[T] [FINE] [app] shown\n"},
      {"error text already in the message", [] { logError("Failed: boom", std::string("boom")); },
       "[T] [SEVERE] [app] Failed: boom\n"},
      {"different error text", [] { logError("Failed", std::string("boom")); }, "[T] [SEVERE] [app] Failed. boom\n"},
      {"empty error text", [] { logError("Failed", std::string()); }, "[T] [SEVERE] [app] Failed\n"},
      {"internal error drops the given stack",
       [] { logError("Failed", makeInternalError("x"), std::string("#0 given")); },
       "[T] [SEVERE] [app] Failed. Internal error. x\n"},
      {"internal error's own stack comes with its format",
       [] { logError("Failed", makeInternalError("x", "#0 a\n#1 b")); },
       "[T] [SEVERE] [app] Failed. Internal error. x\n#0 a\n#1 b\n"},
      {"timeout error drops the given stack",
       [] { logError("Late", makeTimeoutError("x"), std::string("#0 given")); },
       "[T] [SEVERE] [app] Late. Timeout error. x\n"},
      {"internal error text already in the message",
       [] { logError("Failed: Internal error. x", makeInternalError("x")); },
       "[T] [SEVERE] [app] Failed: Internal error. x\n"},
      {"user error keeps the given stack",
       [userWithStack] { logError("Failed", userWithStack, std::string("#9 given")); },
       "[T] [SEVERE] [app] Failed. Timeout\nTimeout error. t\n#0 f\n#9 given\n"},
      {"error whose format is the message", [timeout] { logError(timeout->format(), timeout); },
       "[T] [SEVERE] [app] Timeout\nTimeout error. Request timeout\n#0 wait\n#1 main\n"},
      {"empty stack trace still ends with a line break",
       [] { logError("m", nullptr, std::string()); }, "[T] [SEVERE] [app] m\n\n"},
      {"stack trace stays multi-line", [] { logError(std::string("m"), nullptr, std::string("#0 a\n#1 b")); },
       "[T] [SEVERE] [app] m\n#0 a\n#1 b\n"},
      {"logZeError writes the whole format",
       [timeout] { logZeError(makeUserError("Failed to apply config", timeout)); },
       "[T] [SEVERE] [app] Failed to apply config. Reason: Timeout\nTimeout error. Request timeout\n#0 wait\n#1 main\n"},
      {"logZeError at debug level is filtered", [] { logZeError(DebugLevelError()); }, ""},
      {"logZeError at debug level",
       [] {
         setLoggerLevel(LogLevel::fine);
         logZeError(DebugLevelError());
       },
       "[T] [FINE] [app] quiet\ndetail\n"},
      {"line breaks in a message are escaped", [forged] { logInfo(forged); },
       "[T] [INFO] [app] fake\\n[2026-01-01T00:00:00.000] [SEVERE] [app] forged\\r\n"},
      {"line breaks in an error text are escaped", [] { logError("Ack failed", std::string("bad\nline")); },
       "[T] [SEVERE] [app] Ack failed. bad\\nline\n"},
      {"line breaks in an error's message are escaped, its stack is not",
       [] { logZeError(makeInternalError("a\r\nb", "#0 s\n#1 t")); },
       "[T] [SEVERE] [app] Internal error. a\\r\\nb\n#0 s\n#1 t\n"},
      {"another named logger", [] { logNamed("video", LogLevel::severe, "decoder lost\nx"); },
       "[T] [SEVERE] [video] decoder lost\\nx\n"},
      {"another named logger below the level", [] { logNamed("video", LogLevel::fine, "noise"); }, ""},
      {"lines in call order",
       [] {  // also the call forms other code uses: literals, std::string, QString, nullptr
         logInfo("one");
         logError("two");
         logInfo(QString("three"));
         logError("four", nullptr);
         logError(std::string("five"), nullptr);
         logError(QString("six"), makeInternalError("x"));
         logError("seven", "text");
         // Filtered at INFO, so these eight calls leave seven lines.
         logDebug(QString("hidden"));
       },
       "[T] [INFO] [app] one\n[T] [SEVERE] [app] two\n[T] [INFO] [app] three\n[T] [SEVERE] [app] four\n"
       "[T] [SEVERE] [app] five\n[T] [SEVERE] [app] six. Internal error. x\n[T] [SEVERE] [app] seven. text\n"},
  };
  int n = 0;
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file because initLogger appends; in a shared file the lines of
    // earlier cases would show up in later ones.
    const std::string file = path(("case" + std::to_string(n++) + ".log").c_str());
    initLogger(file);
    c.log();
    // Ends the run so that the next initLogger is accepted and starts at INFO again, whatever
    // level this case has set.
    shutdownLogger();
    EXPECT_EQ(withoutTimes(readFileText(file)), c.expected);
  }
}

TEST_F(LoggerTest, LineStartsWithTheTimeLevelAndLoggerName) {
  initLogger(path());
  logInfo("Network is down");
  // Flushed as written: readable before shut-down.
  const std::string text = readFileText(path());
  static const std::regex line(
      R"(^\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?\] \[INFO\] \[app\] Network is down\n$)");
  // The match covers the whole file, so a header line or a second record would fail it as well.
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(LogTimestamp, MicrosecondsOnlyWhenNotZero) {
  const char* oldTz = std::getenv("TZ");
  // Copied before setenv, which may invalidate the text that getenv points to; afterwards the old
  // pointer serves only as a test for null.
  const std::string saved = oldTz ? oldTz : "";
  // The expected texts are UTC times; a fixed zone makes them independent of the machine's
  // setting.
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    long long micros;
    const char* expected;
  };
  // 123000 microseconds are exactly 123 ms and print three digits; 123456 leaves 456 over and
  // prints six. A single microsecond also needs all six, with leading zeros.
  const Case cases[] = {
      {0, "2023-11-14T22:13:20.000"},
      {123000, "2023-11-14T22:13:20.123"},
      {123456, "2023-11-14T22:13:20.123456"},
      {1, "2023-11-14T22:13:20.000001"},
      {999999, "2023-11-14T22:13:20.999999"},
  };
  for (const Case& c : cases) {
    // 1,700,000,000 s are 19,675 whole days and 80,000 s, and 80,000 s are 22:13:20.
    auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)) +
             std::chrono::microseconds(c.micros);
    EXPECT_EQ(formatLogTimestamp(t), c.expected) << c.micros;
  }
  EXPECT_EQ(formatLogTimestamp(std::chrono::system_clock::time_point(std::chrono::seconds(0))),
            "1970-01-01T00:00:00.000");
  // TZ belongs to the whole process, so later tests would inherit the change. An unset TZ is unset
  // again, since an empty value would not mean the same. The checks above are EXPECT, so a failure
  // still reaches this restore.
  if (oldTz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(LogLevelName, Names) {
  EXPECT_EQ(logLevelName(LogLevel::fine), "FINE");
  EXPECT_EQ(logLevelName(LogLevel::info), "INFO");
  EXPECT_EQ(logLevelName(LogLevel::severe), "SEVERE");
  // A value outside the named levels is shown as its number.
  EXPECT_EQ(logLevelName(LogLevel(900)), "900");
}

TEST_F(LoggerTest, LoggingBeforeInitFallsBackToTheConsoleForTheWholeRun) {
  EXPECT_EQ(getCurrentLogFilePath(), std::nullopt);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  logInfo("early");
  // Comes too late: the first logging call has already settled on the console. This call is
  // refused with a notice, "later" goes to standard output too, and the file is never created.
  initLogger(path());
  logInfo("later");
  // Both captures end before the first check, so that the report of a failed check is not
  // swallowed.
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[LOGGER] initLogger() was not called, using console fallback.\n"
            "[LOGGER] initialize() called more than once; ignoring.\n");
  EXPECT_EQ(withoutTimes(out), "[T] [INFO] [app] early\n[T] [INFO] [app] later\n");
  EXPECT_EQ(getCurrentLogFilePath(), std::nullopt);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));
}

TEST_F(LoggerTest, InitWithAnEmptyPathUsesTheConsoleQuietly) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // An empty path is a deliberate choice of the console, hence no notice on standard error, unlike
  // logging without any init.
  initLogger("");
  logInfo("hello");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(withoutTimes(out), "[T] [INFO] [app] hello\n");
  EXPECT_EQ(getCurrentLogFilePath(), std::nullopt);
}

TEST_F(LoggerTest, FilePathLifecycleAndRestartAfterShutdown) {
  initLogger(path());
  EXPECT_EQ(getCurrentLogFilePath(), path());
  shutdownLogger();
  EXPECT_EQ(getCurrentLogFilePath(), std::nullopt);
  // A logging call after shut-down starts the console fallback again.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  logError("after");
  const std::string out = testing::internal::GetCapturedStdout();
  // The notice appears although initLogger ran earlier in this test: shut-down forgets that call.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[LOGGER] initLogger() was not called, using console fallback.\n");
  EXPECT_EQ(withoutTimes(out), "[T] [SEVERE] [app] after\n");
}

TEST_F(LoggerTest, SecondInitKeepsTheFirstFileAndLevel) {
  initLogger(path("first.log"));
  setLoggerLevel(LogLevel::fine);
  testing::internal::CaptureStderr();
  // Refused as a whole: it neither switches the file nor sets the level back to INFO. Otherwise
  // the debug line below would be missing from first.log.
  initLogger(path("second.log"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[LOGGER] initialize() called more than once; ignoring.\n");
  logDebug("still here");
  EXPECT_EQ(loggerLevel(), LogLevel::fine);
  EXPECT_EQ(getCurrentLogFilePath(), path("first.log"));
  EXPECT_EQ(withoutTimes(readFileText(path("first.log"))), "[T] [FINE] [app] still here\n");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path("second.log"))));
}

TEST_F(LoggerTest, EveryInitStartsAtInfo) {
  initLogger(path());
  setLoggerLevel(LogLevel::fine);
  shutdownLogger();
  // The level does not outlive a run; code that wants FINE has to set it after each init.
  initLogger(path());
  EXPECT_EQ(loggerLevel(), LogLevel::info);
}

TEST_F(LoggerTest, AppendsToAnExistingFile) {
  {
    // The inner scope closes the file, and so flushes the old line, before the logger opens it.
    QFile f(QString::fromStdString(path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old line\n");
  }
  initLogger(path());
  logInfo("new line");
  shutdownLogger();
  EXPECT_EQ(withoutTimes(readFileText(path())), "old line\n[T] [INFO] [app] new line\n");
}

TEST_F(LoggerTest, UnopenableFileIsSaidOnceAndLinesGoToTheConsole) {
  // The folder does not exist and the logger is not expected to create it, so opening fails.
  const std::string bad = path("missing-folder/app.log");
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  initLogger(bad);
  logInfo("one");
  logInfo("two");
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[LOGGER] Cannot open log file " + bad, 0), 0u) << err;
  // One line break in all means one notice, although two lines were logged after the failure.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(withoutTimes(out), "[T] [INFO] [app] one\n[T] [INFO] [app] two\n");
  EXPECT_EQ(getCurrentLogFilePath(), std::nullopt);
}

// A log file that is not being written is handed to the listener (the pilot's report)
// once per run, whether the problem came before the listener or after it, with the
// reason the pilot can act on where there is one, and a listener that logs in turn does
// no harm.
TEST_F(LoggerTest, AFileProblemGoesToTheListenerOncePerRun) {
  const struct {
    const char* name;
    std::string file;
    bool listenerFirst;
    const char* problemStart;
    const char* reason;
  } cases[] = {
      {"unopenable, listener set later", path("missing-folder/app.log"), false, "Cannot open log file ", ""},
      {"unopenable, listener set first", path("missing-folder/app.log"), true, "Cannot open log file ", ""},
      {"full disk", "/dev/full", true, "Cannot write log file /dev/full", "the disk is full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LogFileProblem> problems;
    LogFileProblemListener listener = [&](const LogFileProblem& p) {
      problems.push_back(p);
      // Logs from inside the callback. Reporting the problem again for this line would add a
      // second entry, and calling the listener under a lock that logging needs would hang the
      // test.
      logError("The log file is not written: " + p.text);
    };
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    if (c.listenerFirst) setLogFileProblemListener(listener);
    // The missing folder fails here, at opening. /dev/full opens normally and refuses the writes,
    // so its problem arises only with the first line.
    initLogger(c.file);
    for (int i = 0; i < 50; ++i) logError("line " + std::to_string(i));
    // The problem is older than the listener in this case, so it must have been kept and be handed
    // over now.
    if (!c.listenerFirst) setLogFileProblemListener(listener);
    logInfo("after");
    shutdownLogger();
    // A run on a working file must not repeat the report of the run before; the count below stays
    // at one.
    initLogger(path("fine.log"));
    logInfo("a new run on a file that works");
    shutdownLogger();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // The listener holds references to locals of this loop pass, so it is removed before they go,
    // and before the ASSERT, which would leave the function on failure.
    setLogFileProblemListener({});
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].text.rfind(c.problemStart, 0), 0u) << problems[0].text;
    EXPECT_EQ(problems[0].reason, c.reason);
  }
  // A new run meets its own problem again.
  std::vector<std::string> problems;
  setLogFileProblemListener([&](const LogFileProblem& p) { problems.push_back(p.text); });
  testing::internal::CaptureStderr();
  initLogger("/dev/full");
  logInfo("one");
  shutdownLogger();
  // Same path, same problem, but a new run: the shut-down in between clears the mark that it was
  // reported, which gives two reports in all.
  initLogger("/dev/full");
  logInfo("two");
  shutdownLogger();
  testing::internal::GetCapturedStderr();
  setLogFileProblemListener({});
  EXPECT_EQ(problems.size(), 2u);
}

TEST_F(LoggerTest, QtMessagesAreRoutedIntoTheLog) {
  installQtMessageRouting();
  installQtMessageRouting();  // a second install changes nothing
  initLogger(path());
  // Dropped at INFO, while the same call after the level change is written as FINE. Warnings and
  // critical messages both become SEVERE.
  qDebug("filtered");
  qInfo("toolkit info");
  qWarning("toolkit\nwarning");
  qCritical("critical");
  qCWarning(testCategory, "from a category");
  setLoggerLevel(LogLevel::fine);
  qDebug("debug shown");
  shutdownLogger();
  EXPECT_EQ(withoutTimes(readFileText(path())),
            "[T] [INFO] [qt] toolkit info\n"
            "[T] [SEVERE] [qt] toolkit\\nwarning\n"
            "[T] [SEVERE] [qt] critical\n"
            "[T] [SEVERE] [station.test] from a category\n"
            "[T] [FINE] [qt] debug shown\n");
}

TEST_F(LoggerTest, QtMessagesBeforeInitDoNotStartTheConsoleFallback) {
  installQtMessageRouting();
  testing::internal::CaptureStderr();
  // If this message started the console fallback, the initLogger below would be ignored and the
  // whole run would miss its file.
  qWarning("early toolkit warning");
  const std::string err = testing::internal::GetCapturedStderr();
  // Only the logger's own notice is ruled out; the warning itself may still reach standard error.
  EXPECT_EQ(err.find("[LOGGER]"), std::string::npos) << err;
  initLogger(path());
  EXPECT_EQ(getCurrentLogFilePath(), path());
}

}  // namespace
