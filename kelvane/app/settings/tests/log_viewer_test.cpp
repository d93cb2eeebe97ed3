/*
 * Checks the log viewer from the bytes of a file up to the rows on the page. The loader splits the
 * tail of a log into lines, gives each a level, puts the newest first and turns a missing or blank
 * file into a notice. The page state runs that load on a timer of the fake clock, so nothing is
 * read until a test advances it, and then filters the loaded lines in memory. Tests count the
 * calls for the log path to tell a real read from mere filtering.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "testkit/src/fake_clock.h"
#include "kelvane/app/settings/log_file_reader.h"
#include "kelvane/app/settings/log_viewer_state.h"

namespace {

using L = LogViewerLevel;

class LogFileTest : public ::testing::Test {
 protected:
  // Replaces the whole file on each call. The QFile closes as it goes out of scope, so the bytes
  // are on disk before a reader opens the path.
  QString write(const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
  }
  // On a failed load it records the failure and returns no lines, so a caller never takes the
  // value of an error. Tests that expect an error call loadLogLines themselves.
  std::vector<LogLine> load(const QByteArray& bytes) {
    write(bytes);
    Result<std::vector<LogLine>> lines = loadLogLines(path);
    EXPECT_TRUE(lines.ok()) << (lines.ok() ? "" : lines.error()->format());
    return lines.ok() ? lines.value() : std::vector<LogLine>{};
  }
  static std::vector<QString> texts(const std::vector<LogLine>& lines) {
    std::vector<QString> out;
    for (const LogLine& l : lines) out.push_back(l.text);
    return out;
  }

  QTemporaryDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  QString path = dir.filePath("app.log");
};

// A head needs three bracketed parts starting at the first column, and the level word matches in
// either case. A leading space, a third part without brackets or a space inside the level word
// makes the line an ordinary one without a level of its own.
TEST(LogHead, LevelWordsOfTheRecordHead) {
  const struct {
    const char* line;
    std::optional<L> level;
  } cases[] = {
      {"[12:00:00.000] [SEVERE] [app] boom", L::error},
      {"[t] [SHOUT] [app] x", L::error},
      {"[t] [WARNING] [app] x", L::warning},
      {"[t] [INFO] [app] x", L::info},
      {"[t] [info] [app] x", L::info},
      {"[t] [FINE] [app] x", L::debug},
      {"[t] [FINEST] [app] x", L::debug},
      {"    at frame 3", std::nullopt},
      {"[t] [INFO] app", std::nullopt},
      {" [t] [INFO] [app]", std::nullopt},
      {"[t] [IN FO] [app]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(logHeadLevel(QString::fromLatin1(c.line)), c.level) << c.line;
}

TEST_F(LogFileTest, LinesTakeTheLevelOfTheNearestHeadAboveNewestFirst) {
  const std::vector<LogLine> lines = load(
      "before any head\n"
      "[t1] [INFO] [app] started\n"
      "[t2] [SEVERE] [app] failed\n"
      "  stack frame 1\n"
      "  stack frame 2\n"
      "[t3] [FINE] [app] detail\n");
  // Levels are handed down in file order and the list is then reversed: the stack frames take the
  // error level of the SEVERE head, which stands below them here. The line before the first head
  // has nothing to inherit and counts as info.
  const std::vector<LogLine> expected = {
      {"", L::debug, false},
      {"[t3] [FINE] [app] detail", L::debug, false},
      {"  stack frame 2", L::error, false},
      {"  stack frame 1", L::error, false},
      {"[t2] [SEVERE] [app] failed", L::error, false},
      {"[t1] [INFO] [app] started", L::info, false},
      {"before any head", L::info, false},
  };
  EXPECT_EQ(lines, expected);

  // ERROR shows the record with its stack trace, above it since the newest comes first.
  EXPECT_EQ(texts(filterLogLines(lines, L::error)),
            (std::vector<QString>{"  stack frame 2", "  stack frame 1", "[t2] [SEVERE] [app] failed"}));
  EXPECT_EQ(filterLogLines(lines, std::nullopt), lines);
}

TEST_F(LogFileTest, TheTailLimitCutsTheFileAndDropsThePartialFirstLine) {
  const QByteArray line = "[t] [INFO] [app] 0123456789abcdef\n";  // 34 bytes
  struct Case {
    const char* name;
    QByteArray bytes;
    QString oldest;  // the last line of the result
  };
  // The line break, "last" and the final break take 6 bytes, so with the run of x the file is
  // exactly at the limit. One byte in front pushes the start of the read into the first line, and
  // the whole x run is dropped as a partial line.
  QByteArray exact = QByteArray(logTailLimitBytes - 6, 'x') + "\nlast\n";  // whole: starts with the x run
  QByteArray oneMore = "a" + exact;                                        // read from the second byte
  // Dropping a partial first line needs a line break to drop up to. Without one the tail is kept,
  // so the last limit bytes show as a single line.
  QByteArray noBreak = QByteArray(logTailLimitBytes + 100, 'y');
  const Case cases[] = {
      {"exactly the limit: read whole", exact, QString(logTailLimitBytes - 6, 'x')},
      {"one byte more: the partial first line goes", oneMore, "last"},
      {"no line break in the tail: one line", noBreak, QString(logTailLimitBytes, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LogLine> lines = load(c.bytes);
    ASSERT_FALSE(lines.empty());
    // The newest line comes first, so the back of the list is the oldest line that survived the
    // cut.
    EXPECT_EQ(lines.back().text, c.oldest);
  }
  (void)line;
}

TEST_F(LogFileTest, InvalidUtf8FailsASmallFileAndIsReplacedInALongOne) {
  // This file is under the limit, and bytes that are not UTF-8 make its load fail as an internal
  // error.
  write("[t] [INFO] [app] ok\n\xff\xfe broken\n");
  Result<std::vector<LogLine>> small = loadLogLines(path);
  ASSERT_FALSE(small.ok());
  EXPECT_TRUE(isInternalError(small.error()));

  // The 8 bytes after the z run push the start of the read into that run, which is dropped as a
  // partial line. That leaves the row after the final break at index 0 and the broken line at
  // index 1, its bad byte replaced by U+FFFD.
  const std::vector<LogLine> lines = load("head\n" + QByteArray(logTailLimitBytes, 'z') + "\n\xff tail\n");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, QString(QChar(0xFFFD)) + " tail");
}

TEST_F(LogFileTest, NoticesOfALoad) {
  const LogNoticeTexts texts;
  // The last field pins the line, so it stays visible under every filter. A missing path and a
  // null path give the same notice.
  const std::vector<LogLine> console = {
      {"No log file available. Logs are only written to file in release builds.", L::info, true}};
  EXPECT_EQ(loadLogLines(std::nullopt).value(), console);
  EXPECT_EQ(loadLogLines(QString()).value(), console);

  // This has to come before the first load of the test, which creates the file.
  const std::vector<LogLine> missing = {{"Log file does not exist yet:\n" + path, L::warning, false}};
  EXPECT_EQ(loadLogLines(path).value(), missing);
  EXPECT_EQ(loadLogLines(dir.path()).value().front().level, L::warning);  // a folder is no file

  const std::vector<LogLine> empty = {{"Log file is empty.", L::info, false}};
  EXPECT_EQ(load(""), empty);
  // A file of nothing but white space counts as empty and does not give blank rows.
  EXPECT_EQ(load(" \n\t\n"), empty);
}

// After the logger rotated app.log, its previous file (app.log.1) fills the rest of the
// tail: the lines just before the rotation still show, older than the present ones.
TEST_F(LogFileTest, APreviousFileFillsTheRestOfTheTailAfterARotation) {
  auto writePrevious = [this](const QByteArray& bytes) {
    QFile file(path + ".1");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  };
  writePrevious("[t1] [SEVERE] [app] before the rotation\n  its stack\n");
  // The previous file ends with a line break too, but no blank row appears between the two files;
  // only the end of the present file gives one.
  EXPECT_EQ(texts(load("[t2] [INFO] [app] after the rotation\n")),
            (std::vector<QString>{"", "[t2] [INFO] [app] after the rotation", "  its stack",
                                  "[t1] [SEVERE] [app] before the rotation"}));
  EXPECT_EQ(load("").back().level, L::error);  // an empty new file still shows the old lines

  // Together no more than the limit; the previous file's partial first line goes.
  const QByteArray present = "[t3] [INFO] [app] now\n";
  writePrevious("[t0] [INFO] [app] oldest\n" + QByteArray(logTailLimitBytes, 'p') + "\n[t1] [INFO] [app] last\n");
  // The last budget bytes of the previous file start inside the run of p: it is the
  // partial first line and goes, with everything before it.
  EXPECT_EQ(texts(load(present)), (std::vector<QString>{"", "[t3] [INFO] [app] now", "[t1] [INFO] [app] last"}));
  // The present file takes 22 bytes, leaving a budget of the limit less 22. The p run with its
  // break is 49 bytes short of that, so the read also takes in a break and 48 of the q. Those q
  // are the partial line that goes, and the p run stays whole as the oldest line.
  writePrevious(QByteArray(100, 'q') + "\n" + QByteArray(logTailLimitBytes - present.size() - 50, 'p') + "\n");
  EXPECT_EQ(texts(load(present)).back(), QString(logTailLimitBytes - present.size() - 50, 'p'));

  // A present file at the limit shows nothing of the previous one.
  EXPECT_EQ(load(QByteArray(logTailLimitBytes - 1, 'n') + "\n").back().text, QString(logTailLimitBytes - 1, 'n'));
}

TEST(LogFilter, PinnedLinesShowUnderEveryFilter) {
  const std::vector<LogLine> console = loadLogLines(std::nullopt).value();
  const std::vector<LogLine> missing = loadLogLines(QString("/nonexistent/app.log")).value();
  for (L level : {L::debug, L::info, L::warning, L::error}) {
    EXPECT_EQ(filterLogLines(console, level), console);
    // The notice of a missing file is an ordinary warning line, not a pinned one. It is hidden
    // under debug and info as well, so a filter matches one level exactly and is no lower bound.
    EXPECT_EQ(filterLogLines(missing, level).empty(), level != L::warning);
  }
}

TEST(LogColours, EachLevelHasItsColour) {
  EXPECT_EQ(logLevelColor(L::debug), QColor(0x88, 0x88, 0x88));
  EXPECT_EQ(logLevelColor(L::info), QColor(Qt::white));
  EXPECT_EQ(logLevelColor(L::warning), QColor(0xFF, 0xDD, 0x55));
  EXPECT_EQ(logLevelColor(L::error), QColor(0xFF, 0x44, 0x44));
}

// Runs the page state on a file with one info, one warning and one error record. The text has no
// final line break, so a load gives exactly three rows.
class LogViewerStateTest : public LogFileTest {
 protected:
  LogViewerStateTest() {
    write("[t1] [INFO] [app] a\n[t2] [WARNING] [app] b\n[t3] [SEVERE] [app] c");
    // The state gets functions, not values: the path and the notice texts are asked for when
    // needed, so a test can change them after construction and count the reads.
    state = std::make_unique<LogViewerState>(clock, [this] {
      ++pathReads;
      return std::optional<QString>(path);
    }, [this] { return notices; });
  }
  std::vector<QString> shown() const { return texts(state->lines()->lines()); }

  FakeClock clock;
  LogNoticeTexts notices;
  int pathReads = 0;
  // Declared last so that it is destroyed first, while the clock and the members its callbacks use
  // still exist.
  std::unique_ptr<LogViewerState> state;
};

TEST_F(LogViewerStateTest, ALoadRunsInALaterTurnAndAgainOnlyForANewLocale) {
  using S = LogViewerState::LoadState;
  state->setLocale("en");
  // The state reports a running load at once, while the path is not even asked for until the clock
  // runs the timer.
  EXPECT_EQ(state->loadState(), S::Running);
  EXPECT_EQ(pathReads, 0);
  clock.advance(Millis(0));
  EXPECT_EQ(state->loadState(), S::Finished);
  EXPECT_EQ(state->logFilePath(), path);
  EXPECT_EQ(shown(), (std::vector<QString>{"[t3] [SEVERE] [app] c", "[t2] [WARNING] [app] b", "[t1] [INFO] [app] a"}));

  // The locale is unchanged, so no load is started and the count stays at 1; only another locale
  // or a refresh reads again.
  state->setLocale("en");
  clock.advance(Millis(0));
  EXPECT_EQ(pathReads, 1);
  state->setLocale("es");
  clock.advance(Millis(0));
  EXPECT_EQ(pathReads, 2);
  state->refresh();
  state->refresh();  // a new load replaces the pending one
  clock.advance(Millis(0));
  EXPECT_EQ(pathReads, 3);
}

TEST_F(LogViewerStateTest, TheSelectedLevelFiltersWithoutReadingAndSurvivesReloads) {
  state->setLocale("en");
  clock.advance(Millis(0));
  state->tapLevel(static_cast<int>(L::warning));
  EXPECT_EQ(state->selectedLevel(), LogViewerState::Level::Warning);
  EXPECT_EQ(shown(), (std::vector<QString>{"[t2] [WARNING] [app] b"}));
  // Still the one read of the first load: the tap filtered the lines already in memory.
  EXPECT_EQ(pathReads, 1);

  write("[t4] [FINE] [app] d\n");
  state->refresh();
  clock.advance(Millis(0));
  // The warning filter outlives the reload, and the new file holds only a FINE record, so a load
  // that succeeded still shows no entries.
  EXPECT_TRUE(state->noEntries());
  state->tapLevel(static_cast<int>(L::debug));
  // The empty newest row after the final line break carries the last record's level.
  EXPECT_EQ(shown(), (std::vector<QString>{"", "[t4] [FINE] [app] d"}));
  state->tapLevel(static_cast<int>(L::debug));  // a second tap shows every level
  EXPECT_EQ(state->selectedLevel(), LogViewerState::Level::None);
  EXPECT_EQ(shown().size(), 2u);
}

// The filter bar's chips after each tap: one per level in order, with its name, its colour
// and whether it is the selected one; a tap tells the view only the chips' selection.
TEST_F(LogViewerStateTest, TheChipsShowTheLevelsAndWhichOneIsSelected) {
  LogLevelChipsModel* chips = state->levels();
  ASSERT_EQ(chips->rowCount(), 4);
  const char* names[] = {"DEBUG", "INFO", "WARNING", "ERROR"};
  for (int i = 0; i < 4; ++i) {
    const QModelIndex at = chips->index(i);
    // The row number of a chip is also the numeric value of its level, the same number that
    // tapLevel takes.
    EXPECT_EQ(chips->data(at, LogLevelChipsModel::levelRole).toInt(), i);
    EXPECT_EQ(chips->data(at, LogLevelChipsModel::labelRole).toString(), names[i]);
    EXPECT_EQ(chips->data(at, LogLevelChipsModel::levelColorRole).value<QColor>(),
              logLevelColor(static_cast<L>(i)));
  }
  const struct {
    int tapped;
    // Read as one sequence: 2 selects, 0 moves the selection, 0 again clears it, 3 selects, and
    // then 7 and -1 name no level and leave 3 selected.
    int selectedAfter;  // -1: none
  } taps[] = {{2, 2}, {0, 0}, {0, -1}, {3, 3}, {7, 3}, {-1, 3}};
  for (const auto& t : taps) {
    SCOPED_TRACE(t.tapped);
    QSignalSpy changed(chips, &QAbstractItemModel::dataChanged);
    state->tapLevel(t.tapped);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(chips->data(chips->index(i), LogLevelChipsModel::selectedRole).toBool(), i == t.selectedAfter) << i;
    // The third argument of dataChanged is the list of changed roles. A tap that changes nothing
    // may emit no signal, and then there is nothing to check.
    for (const QList<QVariant>& args : changed)
      EXPECT_EQ(args.at(2).value<QList<int>>(), QList<int>{LogLevelChipsModel::selectedRole});
  }
}

TEST_F(LogViewerStateTest, AFailedLoadCarriesTheErrorText) {
  write("\xff\n");
  state->setLocale("en");
  clock.advance(Millis(0));
  EXPECT_EQ(state->loadState(), LogViewerState::LoadState::Failed);
  EXPECT_FALSE(state->loadError().isEmpty());
  // A failed load has no rows either, but it must not pass for a log without entries.
  EXPECT_FALSE(state->noEntries());
}

TEST_F(LogViewerStateTest, NoticesComeInTheLanguageOfTheLoad) {
  state = std::make_unique<LogViewerState>(clock, [] { return std::optional<QString>(); },
                                           [this] { return notices; });
  // Changed after the state was built, so the text can only appear if the state fetches the
  // notices at load time and keeps no earlier copy.
  notices.consoleOnly = "Sin archivo";
  state->setLocale("es");
  clock.advance(Millis(0));
  EXPECT_EQ(shown(), (std::vector<QString>{"Sin archivo"}));
  EXPECT_EQ(state->logFilePath(), "");
}

TEST_F(LogViewerStateTest, AStateGoneBeforeItsLoadNeverReads) {
  state->setLocale("en");
  // The load is still waiting on the clock here. The counter belongs to the fixture and not to the
  // state, so it could still record a read that came after the state was gone.
  state.reset();
  clock.advance(Millis(0));
  EXPECT_EQ(pathReads, 0);
}

}  // namespace
