// The bounds of the log: the budget of each kind of line per interval (on the fake
// clock) and the rotation of the file at its size bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "testkit/src/fake_clock.h"
#include "testkit/src/file_text.h"
#include "testkit/src/small_disk.h"
#include "common/logger/logger.h"

namespace {


// The lines of a file with "[T]" for each time stamp.
std::vector<std::string> linesOf(const std::string& text) {
  static const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?\])");
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(std::regex_replace(line, stamp, "[T]"));
  return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class LogLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shutdownLogger();
    ASSERT_TRUE(_dir.isValid());
  }
  void TearDown() override { shutdownLogger(); }

  std::string path(const std::string& name = "app.log") const { return _dir.filePath(QString::fromStdString(name)).toStdString(); }
  std::vector<std::string> lines(const std::string& name = "app.log") const { return linesOf(readFileText(path(name))); }
  LogLimits budget(int linesPerKind, Millis interval) {
    LogLimits limits;
    limits.linesPerKind = linesPerKind;
    limits.interval = interval;
    limits.clock = &clock;
    return limits;
  }

  FakeClock clock;
  QTemporaryDir _dir;
};

// One rejected datagram, as the link logs it.
void logRejected(int i) {
  logZeError(*makeInternalError("Invalid frame header from 10.0.0." + std::to_string(i % 250) + ":" +
                                std::to_string(5000 + i) + " length=" + std::to_string(i)));
}

// The station's own bounds: a keyless flood of ten thousand rejected datagrams writes a
// handful of lines, not ten thousand.
TEST_F(LogLimitsTest, AFloodOfRejectedDatagramsWritesOnlyItsFirstLines) {
  initLogger(path());
  logError("A real error before the flood");
  for (int i = 0; i < 10'000; ++i) logRejected(i);
  logError("A real error during the flood");
  const std::vector<std::string> written = lines();
  ASSERT_LE(written.size(), 40u);
  EXPECT_EQ(written.front(), "[T] [SEVERE] [app] A real error before the flood");
  EXPECT_EQ(written.back(), "[T] [SEVERE] [app] A real error during the flood");
}

TEST_F(LogLimitsTest, FirstLinesOfAKindThenOneSummaryPerInterval) {
  initLogger(path(), budget(3, Millis(10'000)));
  for (int i = 0; i < 100; ++i) {
    logError("Rejected datagram seq=" + std::to_string(i));
    clock.advance(Millis(50));  // all 100 within the 10 s interval
  }
  logInfo("Another kind is written");
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "[T] [SEVERE] [app] Rejected datagram seq=0",
                         "[T] [SEVERE] [app] Rejected datagram seq=1",
                         "[T] [SEVERE] [app] Rejected datagram seq=2",
                         "[T] [INFO] [app] Another kind is written",
                     }));

  clock.advance(Millis(5'000));  // the interval has ended: the next line brings the summary
  logInfo("tick");
  logError("Rejected datagram seq=100");  // a new interval of the kind
  const std::vector<std::string> after = lines();
  ASSERT_EQ(after.size(), 7u);
  EXPECT_EQ(after[4], "[T] [SEVERE] [app] Suppressed 97 more lines like this in 10 s: Rejected datagram seq=3");
  EXPECT_EQ(after[5], "[T] [INFO] [app] tick");
  EXPECT_EQ(after[6], "[T] [SEVERE] [app] Rejected datagram seq=100");
}

TEST_F(LogLimitsTest, PendingSummaryIsWrittenAtShutDown) {
  initLogger(path(), budget(1, Millis(60'000)));
  logNamed("video", LogLevel::severe, "decoder lost frame 1");
  clock.advance(Millis(1'500));
  logNamed("video", LogLevel::severe, "decoder lost frame 2");
  logNamed("video", LogLevel::severe, "decoder lost frame 3");
  clock.advance(Millis(1'000));
  shutdownLogger();
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "[T] [SEVERE] [video] decoder lost frame 1",
                         "[T] [SEVERE] [video] Suppressed 2 more lines like this in 2500 ms: decoder lost frame 2",
                     }));
}

// Which lines share a budget: digits do not make a kind; the level, the logger and the
// rest of the text (the error part too) do.
TEST_F(LogLimitsTest, KindsOfLines) {
  struct Case {
    const char* name;
    std::function<void()> first, second;
    bool sameKind;
  };
  const Case cases[] = {
      {"digits differ", [] { logError("seq=1 from 10.0.0.7:5000"); }, [] { logError("seq=22 from 10.0.0.9:5001"); },
       true},
      {"text differs", [] { logError("Invalid frame header"); }, [] { logError("Invalid packet length"); }, false},
      {"level differs", [] { logError("Link lost"); }, [] { logInfo("Link lost"); }, false},
      {"logger differs", [] { logNamed("video", LogLevel::severe, "x"); },
       [] { logNamed("player", LogLevel::severe, "x"); }, false},
      {"error part differs", [] { logError("Failed to decrypt", std::string("bad tag")); },
       [] { logError("Failed to decrypt", std::string("short nonce")); }, false},
      {"stack traces differ", [] { logError("Crash", nullptr, std::string("#0 a")); },
       [] { logError("Crash", nullptr, std::string("#0 b")); }, true},
      {"texts differ only after 120 characters", [] { logError(std::string(120, 'a') + "x"); },
       [] { logError(std::string(120, 'a') + "y"); }, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = "case" + std::to_string(n++) + ".log";
    initLogger(path(file), budget(1, Millis(60'000)));
    c.first();
    c.second();
    const std::vector<std::string> written = lines(file);
    shutdownLogger();
    const auto records = std::count_if(written.begin(), written.end(), [](const std::string& l) { return l.rfind("[T]", 0) == 0; });
    EXPECT_EQ(records == 1, c.sameKind) << records;
  }
}

// Text that changes with every line (an untrusted serial, a peer's bytes) makes a new
// kind each time: beyond a few hundred kinds they share one budget.
TEST_F(LogLimitsTest, EndlesslyNewKindsShareOneBudget) {
  initLogger(path(), budget(2, Millis(60'000)));
  auto kindText = [](int i) {
    std::string text = "serial ";
    for (int k = i; k > 0 || text.size() == 7; k /= 26) text += char('a' + k % 26);
    return text;
  };
  for (int i = 0; i < 5'000; ++i) logError(kindText(i));
  clock.advance(Millis(60'000));
  logInfo("tick");
  const std::vector<std::string> written = lines();
  ASSERT_LT(written.size(), 300u);
  ASSERT_GE(written.size(), 3u);
  const std::string& summary = written[written.size() - 2];
  EXPECT_EQ(summary.rfind("[T] [SEVERE] [app] Suppressed ", 0), 0u) << summary;
  EXPECT_NE(summary.find(" more lines of other kinds in 60 s: serial "), std::string::npos) << summary;
  EXPECT_EQ(written.back(), "[T] [INFO] [app] tick");
}

TEST_F(LogLimitsTest, SummaryExampleIsCutWithoutBreakingUtf8) {
  initLogger(path(), budget(1, Millis(1'000)));
  const std::string umlauts = [] {
    std::string s = "x";  // odd offset: a cut at 200 bytes falls inside a two-byte sequence
    for (int i = 0; i < 150; ++i) s += "\xc3\xa4";
    return s;
  }();
  logError(umlauts);
  logError(umlauts);
  clock.advance(Millis(1'000));
  shutdownLogger();
  const std::string text = readFileText(path());
  QStringDecoder decoder(QStringDecoder::Utf8);
  (void)decoder.decode(QByteArray::fromStdString(text));
  EXPECT_FALSE(decoder.hasError());
  EXPECT_NE(text.find("Suppressed 1 more lines like this in 1 s: x\xc3\xa4"), std::string::npos);
}

TEST_F(LogLimitsTest, NoBudgetWritesEveryLine) {
  LogLimits limits = budget(0, Millis(60'000));
  initLogger(path(), limits);
  for (int i = 0; i < 50; ++i) logError("same " + std::to_string(i));
  EXPECT_EQ(lines().size(), 50u);
}

// ---- rotation ------------------------------------------------------------------------

LogLimits rotation(uint64_t maxFileBytes, int oldFiles) {
  LogLimits limits;
  limits.maxFileBytes = maxFileBytes;
  limits.oldFiles = oldFiles;
  limits.linesPerKind = 0;
  return limits;
}

// A line of these tests is 60 to 66 bytes (the stamp has three more digits when its
// microseconds are not zero): nine or ten lines fit a file of 600 bytes.
std::string numbered(int i) {
  std::string n = std::to_string(i);
  return std::string(4 - n.size(), '0') + n + std::string(16, '.');
}

// The lines of the numbers first..last-1 as written.
std::vector<std::string> numberedLines(int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i < last; ++i) out.push_back("[T] [INFO] [app] " + numbered(i));
  return out;
}

TEST_F(LogLimitsTest, RotatesAtTheSizeBoundKeepingTheNewestOldFiles) {
  for (int oldFiles : {3, 1}) {
    SCOPED_TRACE(oldFiles);
    QTemporaryDir dir;
    const std::string file = dir.filePath("app.log").toStdString();
    initLogger(file, rotation(600, oldFiles));
    for (int i = 0; i < 95; ++i) logInfo(numbered(i));
    shutdownLogger();

    // Oldest first: app.log.<oldFiles> ... app.log.1, then app.log; every file within the
    // bound and holding whole lines, and together the newest lines without a gap.
    std::vector<std::string> kept;
    for (int n = oldFiles; n >= 0; --n) {
      const std::string name = n == 0 ? file : rotatedLogFilePath(file, n);
      const QFileInfo info(QString::fromStdString(name));
      ASSERT_TRUE(info.exists()) << name;
      EXPECT_LE(info.size(), 600) << name;
      if (n > 0) {
        EXPECT_GT(info.size(), 600 - 66) << name;  // rotated only when the next line did not fit
      }
      kept = kept + linesOf(readFileText(name));
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(rotatedLogFilePath(file, oldFiles + 1))));
    ASSERT_GE(kept.size(), size_t(9 * oldFiles + 1));
    ASSERT_LE(kept.size(), size_t(10 * (oldFiles + 1)));
    EXPECT_EQ(kept, numberedLines(95 - int(kept.size()), 95));
  }
}

TEST_F(LogLimitsTest, AFileAlreadyPastTheBoundIsRotatedBeforeTheFirstLine) {
  {
    QFile f(QString::fromStdString(path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(700, 'o') + "\n");
  }
  initLogger(path(), rotation(600, 2));
  logInfo(numbered(1));
  shutdownLogger();
  EXPECT_EQ(lines(), std::vector<std::string>{"[T] [INFO] [app] " + numbered(1)});
  EXPECT_EQ(readFileText(rotatedLogFilePath(path(), 1)), std::string(700, 'o') + "\n");
}

TEST_F(LogLimitsTest, NoOldFilesStartsTheLogAgainEmpty) {
  initLogger(path(), rotation(600, 0));
  for (int i = 0; i < 25; ++i) logInfo(numbered(i));
  shutdownLogger();
  const std::vector<std::string> kept = lines();
  ASSERT_GE(kept.size(), 1u);
  ASSERT_LE(kept.size(), 10u);
  EXPECT_EQ(kept, numberedLines(25 - int(kept.size()), 25));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(rotatedLogFilePath(path(), 1))));
}

TEST_F(LogLimitsTest, SizeBoundZeroNeverRotates) {
  initLogger(path(), rotation(0, 3));
  for (int i = 0; i < 200; ++i) logInfo(numbered(i));
  shutdownLogger();
  EXPECT_EQ(lines().size(), 200u);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(rotatedLogFilePath(path(), 1))));
}

// A folder that refuses the rename (an immutable folder; elsewhere a file another program
// holds open): every earlier line stays, the file is written on up to twice its bound, and
// the failure is said once, in the log and on standard error; past twice the bound the
// lines wait, and the pilot hears of it once. When the folder takes renames again the
// rotation is tried again and nothing was lost.
TEST_F(LogLimitsTest, ALogThatCannotBeRotatedKeepsItsLinesAndIsWrittenOnWithinItsBound) {
  UnrenamableFolder folder;
  const std::string file = folder.filePath("app.log");
  {
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier line\n");
  }
  if (!folder.lock()) GTEST_SKIP() << folder.why();
  std::vector<std::string> problems;
  setLogFileProblemListener([&](const LogFileProblem& p) { problems.push_back(p.text); });
  testing::internal::CaptureStderr();
  initLogger(file, rotation(600, 2));
  for (int i = 0; i < 40; ++i) logInfo(numbered(i));  // some 2,500 bytes: past twice the bound
  const std::string err = testing::internal::GetCapturedStderr();

  // The earlier line, then the numbered lines without a gap, the failure said once among them.
  std::vector<std::string> written = linesOf(readFileText(file));
  ASSERT_GE(written.size(), 3u);
  EXPECT_EQ(written[0], "earlier line");
  const auto notice = std::find_if(written.begin(), written.end(), [](const std::string& line) {
    return line.rfind("[T] [SEVERE] [app] Cannot rotate log file ", 0) == 0;
  });
  ASSERT_NE(notice, written.end());
  EXPECT_EQ(notice->rfind("[T] [SEVERE] [app] Cannot rotate log file " + file + ": ", 0), 0u) << *notice;
  EXPECT_NE(notice->find("; it is written on up to 1200 bytes"), std::string::npos) << *notice;
  written.erase(notice);
  written.erase(written.begin());
  EXPECT_EQ(written, numberedLines(0, int(written.size())));
  EXPECT_LE(QFileInfo(QString::fromStdString(file)).size(), 1200);
  EXPECT_GT(QFileInfo(QString::fromStdString(file)).size(), 1200 - 66);
  size_t said = 0;
  for (size_t at = err.find("[LOGGER] Cannot rotate log file"); at != std::string::npos;
       at = err.find("[LOGGER] Cannot rotate log file", at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << err;
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "Cannot write log file " + file + ": it could not be rotated and has reached 1200 bytes");

  folder.unlock();
  for (int i = 40; i < 45; ++i) logInfo(numbered(i));
  shutdownLogger();
  setLogFileProblemListener({});
  std::vector<std::string> all;
  for (int n = 2; n >= 0; --n) all = all + linesOf(readFileText(n == 0 ? file : rotatedLogFilePath(file, n)));
  std::erase_if(all, [](const std::string& line) { return line.find("[SEVERE]") != std::string::npos; });
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), "earlier line");
  all.erase(all.begin());
  EXPECT_EQ(all, numberedLines(0, 45));
}

TEST(RotatedLogFilePath, NumberedAfterTheName) {
  EXPECT_EQ(rotatedLogFilePath("/data/logs/app.log", 1), "/data/logs/app.log.1");
  EXPECT_EQ(rotatedLogFilePath("app.log", 3), "app.log.3");
}

}  // namespace
