#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include "common/logger/logger.h"
#include "testkit/src/file_text.h"
#include "testkit/src/small_disk.h"

namespace {

std::string timesOut(const std::string& text) {
  static const std::regex stamp(R"((^|\n)\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?\])");
  return std::regex_replace(text, stamp, "$1[T]");
}

// Caps the size of the files this process writes (RLIMIT_FSIZE), as a disk that fills
// up does: a write across the cap is cut short, one at the cap fails (EFBIG; its signal
// ignored). Lifted when done, whatever the test met.
class FileSizeCap {
 public:
  explicit FileSizeCap(uint64_t bytes) {
    _previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &_previous);
    rlimit capped = _previous;
    capped.rlim_cur = rlim_t(bytes);
    _on = setrlimit(RLIMIT_FSIZE, &capped) == 0;
  }
  ~FileSizeCap() { lift(); }
  bool on() const { return _on; }
  void lift() {
    if (!std::exchange(_on, false)) return;
    setrlimit(RLIMIT_FSIZE, &_previous);
    std::signal(SIGXFSZ, _previousSignal);
  }

 private:
  rlimit _previous{};
  void (*_previousSignal)(int) = SIG_DFL;
  bool _on = false;
};

class UnwrittenLogLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shutdownLogger();
    ASSERT_TRUE(_dir.isValid());
    setLogFileProblemListener([this](const LogFileProblem& p) { problems.push_back(p.text); });
    testing::internal::CaptureStderr();
  }
  void TearDown() override {
    shutdownLogger();
    setLogFileProblemListener({});
    stderrText += testing::internal::GetCapturedStderr();
  }
  uint64_t fileSize() const { return readFileText(path).size(); }

  QTemporaryDir _dir;
  const std::string path = _dir.filePath("app.log").toStdString();
  std::vector<std::string> problems;
  std::string stderrText;
};

// The file takes part of a line, then nothing: the line is finished and the lines after
// it follow, in order and whole, once it takes lines again; nothing is said lost.
TEST_F(UnwrittenLogLinesTest, ALineCutShortIsFinishedAndTheLinesAfterItFollowInOrder) {
  initLogger(path);
  logInfo("before");
  FileSizeCap cap(fileSize() + 10);
  ASSERT_TRUE(cap.on());
  for (int i = 0; i < 5; ++i) logInfo("kept " + std::to_string(i));
  EXPECT_EQ(fileSize(), readFileText(path).find("before\n") + 7 + 10) << "the cap did not cut the line";
  cap.lift();
  logInfo("after");
  EXPECT_EQ(timesOut(readFileText(path)),
            "[T] [INFO] [app] before\n[T] [INFO] [app] kept 0\n[T] [INFO] [app] kept 1\n[T] [INFO] [app] kept 2\n"
            "[T] [INFO] [app] kept 3\n[T] [INFO] [app] kept 4\n[T] [INFO] [app] after\n");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].rfind("Cannot write log file " + path + ": ", 0), 0u) << problems[0];
}

// More lines than the memory keeps: the oldest go, and one line in their place says how
// many, in the log and once to the pilot (the listener); the newest follow it whole.
TEST_F(UnwrittenLogLinesTest, LinesBeyondTheBoundAreCountedAndSaidOnce) {
  LogLimits limits;
  limits.linesPerKind = 0;
  limits.unwrittenBytes = 400;
  initLogger(path, limits);
  logInfo("before");
  FileSizeCap cap(fileSize());
  ASSERT_TRUE(cap.on());
  for (int i = 0; i < 30; ++i) logInfo("line " + std::to_string(i));
  cap.lift();
  logInfo("after");
  logInfo("later");

  const std::string text = timesOut(readFileText(path));
  const std::regex shape(
      R"(^\[T\] \[INFO\] \[app\] before\n\[T\] \[SEVERE\] \[app\] Lost (\d+) log lines while the log file could not be written\n((?:\[T\] \[INFO\] \[app\] line \d+\n)+)\[T\] \[INFO\] \[app\] after\n\[T\] \[INFO\] \[app\] later\n$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, shape)) << text;
  const int lost = std::stoi(m[1].str());
  std::string expectedKept;
  for (int i = lost; i < 30; ++i) expectedKept += "[T] [INFO] [app] line " + std::to_string(i) + "\n";
  EXPECT_GT(lost, 0);
  EXPECT_EQ(m[2].str(), expectedKept);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[1], "Lost " + std::to_string(lost) + " log lines while the log file could not be written");
}

// A file that never takes a line again (a full disk to the end: /dev/full, ENOSPC): the
// lines kept go to standard error at shut-down, with how many there are.
TEST_F(UnwrittenLogLinesTest, LinesNeverWrittenGoToStandardErrorAtShutDown) {
  initLogger("/dev/full");
  for (int i = 0; i < 3; ++i) logError("failure " + std::to_string(i));
  shutdownLogger();
  const std::string err = timesOut(testing::internal::GetCapturedStderr());
  testing::internal::CaptureStderr();
  EXPECT_NE(err.find("[LOGGER] Cannot write log file /dev/full: the disk is full"), std::string::npos) << err;
  EXPECT_NE(err.find("[LOGGER] 3 log lines could not be written to /dev/full; they follow:\n"
                     "[T] [SEVERE] [app] failure 0\n[T] [SEVERE] [app] failure 1\n[T] [SEVERE] [app] failure 2\n"),
            std::string::npos)
      << err;
}

// ---- on a real full disk --------------------------------------------------------------

// The time stamp of a line, its fraction written with six digits; empty for a line
// that does not begin with one.
std::string stampOf(const std::string& line) {
  static const std::regex stamp(R"(^\[(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3})(\d{3})?\])");
  std::smatch m;
  if (!std::regex_search(line, m, stamp)) return {};
  return m[1].str() + (m[2].matched ? m[2].str() : "000");
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// Until the wall clock, which stamps the lines, has moved on: lines logged after this
// carry a later time than those before.
void letTheWallClockMove() {
  const auto start = std::chrono::system_clock::now();
  while (std::chrono::system_clock::now() - start < std::chrono::milliseconds(2)) {
  }
}

// The log on a tmpfs of its own, which the test fills.
class LogOnAFullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk.ready()) GTEST_SKIP() << disk.why();
    shutdownLogger();
    setLogFileProblemListener([this](const LogFileProblem& p) { problems.push_back(p.text); });
    testing::internal::CaptureStderr();
    capturing = true;
  }
  void TearDown() override {
    shutdownLogger();
    setLogFileProblemListener({});
    if (capturing) stderrText += testing::internal::GetCapturedStderr();
  }
  // Logs "line <n>" until the full disk cuts one short (the listener hears of it); gives
  // the number of that line, -1 when none was cut.
  int logUntilALineIsCut(int first, const std::string& filler = {}) {
    for (int i = first; i < first + 1000; ++i) {
      logInfo("line " + std::to_string(i) + filler);
      if (!problems.empty()) return i;
    }
    return -1;
  }

  SmallDisk disk;
  const std::string path = disk.filePath("app.log");
  std::vector<std::string> problems;
  std::string stderrText;
  bool capturing = false;
};

// The disk cuts a line short, then takes nothing, then has room again: the problem is
// said as a full disk; the cut line is finished, the lines the memory could not keep are
// said lost by a line stamped with the time of the first of them, and the file's times
// run in order.
TEST_F(LogOnAFullDiskTest, AFullDiskIsSaidSoAndTheLostLinesNoteKeepsTheTimesInOrder) {
  LogLimits limits;
  limits.linesPerKind = 0;
  limits.unwrittenBytes = 600;
  initLogger(path, limits);
  logInfo("before");
  ASSERT_TRUE(disk.fill());
  const int cut = logUntilALineIsCut(0);
  ASSERT_GE(cut, 0) << "the disk never cut a line";
  EXPECT_EQ(problems[0], "Cannot write log file " + path + ": the disk is full");
  const int last = cut + 30;  // far more than the memory keeps
  for (int i = cut + 1; i <= last; ++i) logInfo("line " + std::to_string(i));
  letTheWallClockMove();
  disk.makeRoom();
  logInfo("after");

  const std::vector<std::string> lines = linesOf(readFileText(path));
  const std::regex shape(
      R"(^(?:\[T\] \[INFO\] \[app\] (?:before|after|line (\d+))|\[T\] \[SEVERE\] \[app\] Lost (\d+) log lines while the log file could not be written)$)");
  int expected = 0;
  std::optional<int> lost;
  std::string previousStamp;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::smatch m;
    const std::string masked = timesOut(line);
    ASSERT_TRUE(std::regex_match(masked, m, shape)) << "a line glued to another or cut";
    const std::string stamp = stampOf(line);
    EXPECT_LE(previousStamp, stamp) << "a time before the line above";
    previousStamp = stamp;
    if (m[2].matched) {
      lost = std::stoi(m[2].str());
      expected += *lost;
    } else if (m[1].matched) {
      EXPECT_EQ(std::stoi(m[1].str()), expected);
      ++expected;
    }
  }
  ASSERT_TRUE(lost.has_value()) << "no line said the lost lines";
  EXPECT_EQ(expected, last + 1);
  EXPECT_EQ(timesOut(lines.back()), "[T] [INFO] [app] after");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[1], "Lost " + std::to_string(*lost) + " log lines while the log file could not be written");
}

// A run that ends while the disk is full leaves the file inside a line: the next run
// starts its first line on a line of its own.
TEST_F(LogOnAFullDiskTest, TheNextRunStartsAfterALineCutByAFullDisk) {
  LogLimits limits;
  limits.linesPerKind = 0;
  initLogger(path, limits);
  logInfo("before");
  ASSERT_TRUE(disk.fill());
  const int cut = logUntilALineIsCut(0);
  ASSERT_GE(cut, 0) << "the disk never cut a line";
  shutdownLogger();
  disk.makeRoom();

  initLogger(path, limits);
  logInfo("next run");
  shutdownLogger();
  // What the first run could not write went to standard error, the rest of the cut line first.
  const std::string err = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  const size_t follow = err.find("; they follow:\n");
  ASSERT_NE(follow, std::string::npos) << err;
  const std::string rest = linesOf(err.substr(follow + 15)).at(0);

  const std::vector<std::string> lines = linesOf(readFileText(path));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(timesOut(lines.back()), "[T] [INFO] [app] next run");
  EXPECT_EQ(timesOut(lines[lines.size() - 2] + rest), "[T] [INFO] [app] line " + std::to_string(cut));
}

// The file reaches its size bound while the full disk holds a line cut short: the line is
// finished in the file that holds its beginning before the file is rotated, so that no
// file ends, and none begins, inside a line.
TEST_F(LogOnAFullDiskTest, ALineCutShortIsNotSplitBetweenTwoFiles) {
  LogLimits limits;
  limits.linesPerKind = 0;
  limits.oldFiles = 3;
  limits.maxFileBytes = 4400;  // past the tmpfs's first page, which the disk cuts at
  initLogger(path, limits);
  const std::string filler = " " + std::string(160, '.');
  logInfo("line 0" + filler);
  ASSERT_TRUE(disk.fill());
  const int cut = logUntilALineIsCut(1, filler);
  ASSERT_GE(cut, 0) << "the disk never cut a line";
  logInfo("line " + std::to_string(cut + 1) + filler + filler);  // takes the file past its bound
  disk.makeRoom();
  const int last = cut + 10;
  for (int i = cut + 2; i <= last; ++i) logInfo("line " + std::to_string(i) + filler);
  shutdownLogger();

  std::string all;
  for (int n = limits.oldFiles; n >= 1; --n) {
    const std::string old = readFileText(rotatedLogFilePath(path, n));
    if (old.empty()) continue;
    EXPECT_EQ(old.back(), '\n') << "app.log." << n << " ends inside a line";
    all += old;
  }
  ASSERT_FALSE(all.empty()) << "never rotated";
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(rotatedLogFilePath(path, 1))));
  ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(rotatedLogFilePath(path, limits.oldFiles))))
      << "more rotations than old files: the first lines are gone";
  int expected = 0;
  for (const std::string& line : linesOf(all + readFileText(path))) {
    SCOPED_TRACE(line);
    const std::string head = "[T] [INFO] [app] line " + std::to_string(expected) + " ";
    ASSERT_EQ(timesOut(line).rfind(head, 0), 0u) << "a line split or out of order; expected " << head;
    ++expected;
  }
  EXPECT_EQ(expected, last + 1);
}

}  // namespace
