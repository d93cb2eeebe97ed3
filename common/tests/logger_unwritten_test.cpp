#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <sys/resource.h>

#include "common/logger/logger.h"
#include "testkit/src/file_text.h"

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
    setLogFileProblemListener([this](const std::string& p) { problems.push_back(p); });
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
  EXPECT_NE(err.find("[LOGGER] Cannot write log file /dev/full: No space left on device"), std::string::npos) << err;
  EXPECT_NE(err.find("[LOGGER] 3 log lines could not be written to /dev/full; they follow:\n"
                     "[T] [SEVERE] [app] failure 0\n[T] [SEVERE] [app] failure 1\n[T] [SEVERE] [app] failure 2\n"),
            std::string::npos)
      << err;
}

}  // namespace
