/*
 * Drives the calibration page's state against a scripted aircraft whose replies each test
 * completes or fails by hand, with a fake clock. A press goes from the button's index to a sensor
 * or camera command, and a failed reply comes back as a user report once the clock runs the
 * reporter's timer. The other half feeds status texts through a holder and checks the rows of the
 * page's log. Both halves share one fixture, where the page is built on the holders and the
 * reporter and can be closed or made again within a test.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "kelvane/app/maintenance/calibration_state.h"
#include "testkit/src/fake_clock.h"
#include "kelvane/app/maintenance/tests/scripted_aircraft.h"

namespace {

class CalibrationTest : public ::testing::Test {
 protected:
  CalibrationTest() {
    subscription = reporter.listen([this](const UserErrorReport& r) { reports.push_back(r); });
  }

  ~CalibrationTest() override {
    // The page is closed before the replies still pending are failed, so these failures find no
    // page to report them.
    page.reset();
    aircraft->failPending();
  }

  // Delivers the reports made so far (the reporter hands them over on a 0 ms timer).
  std::vector<UserErrorReport> settledReports() {
    clock.advance(Millis(0));
    // The list is not cleared between calls, so a second call also returns the earlier reports.
    return reports;
  }

  FakeClock clock;
  UserReporter reporter{clock};
  std::vector<UserErrorReport> reports;
  Subscription subscription;
  std::shared_ptr<ScriptedAircraft> aircraft = std::make_shared<ScriptedAircraft>();
  ValueHolder<MaintenanceAircraftPtr> active{aircraft};
  ValueHolder<StatusTextLogView> statusText;
  // Declared after the holders and the reporter it is built on, so that they exist when it is made
  // and outlive it.
  std::unique_ptr<CalibrationState> page = std::make_unique<CalibrationState>(active, statusText, reporter);

  // The aircraft's controller takes a text: the holder tells of it.
  void append(const std::shared_ptr<StatusTextLog>& log, std::string text) {
    log->append(std::move(text));
    // Set after the append, so that the count includes the new text. The log pointer stays the
    // same from text to text, and it is the count that makes each view differ from the one before.
    statusText.set(StatusTextLogView{log, log->appended()});
  }
};

UserErrorReport error(const char* text) { return UserErrorReport{text, UserReportKind::error}; }

// Reads the rows through the model's own interface, as a view would, so the tests see what the
// page would show.
QStringList linesOf(const StatusTextLines& lines) {
  QStringList out;
  for (int row = 0; row < lines.rowCount(); ++row)
    out << lines.data(lines.index(row), StatusTextLines::lineRole).toString();
  return out;
}

}  // namespace

TEST_F(CalibrationTest, EveryButtonSendsItsCommand) {
  const auto& buttons = CalibrationState::buttons();
  std::vector<std::string> labels;
  for (const auto& b : buttons) labels.push_back(b.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Gyro", "Accel", "Mag", "Enable", "Disable", "Motors", "Encoders",
                                               "Gyro", "Accel"}));
  // All nine are pressed before any reply is completed, so a command still waiting must not hold
  // back the next. Buttons 0 to 2 reach the sensors and 3 to 8 the camera, where only Enable
  // passes true.
  for (int i = 0; i < int(buttons.size()); ++i) page->pressButton(i);
  EXPECT_EQ(aircraft->sensorCommands, (std::vector<SensorType>{SensorType::gyro, SensorType::accel, SensorType::mag}));
  using P = std::pair<CameraCommand, bool>;
  EXPECT_EQ(aircraft->cameraCommands,
            (std::vector<P>{P{CameraCommand::set_enabled, true}, P{CameraCommand::set_enabled, false},
                            P{CameraCommand::calibrate_motors, false}, P{CameraCommand::calibrate_encoders, false},
                            P{CameraCommand::calibrate_gyro, false}, P{CameraCommand::calibrate_accel, false}}));
  for (auto& reply : aircraft->commandReplies) reply.complete(Unit{});
  EXPECT_TRUE(settledReports().empty());
}

// The page shows each section's buttons as rows: the label under "label" and the index
// pressButton takes under "buttonIndex", in the order of buttons().
TEST_F(CalibrationTest, EachSectionListsItsButtonsAsRows) {
  struct SectionCase {
    QAbstractItemModel* model;
    CalibrationButton::Section section;
  };
  const SectionCase cases[] = {{page->sensorButtons(), CalibrationButton::Section::sensor},
                               {page->gimbalButtons(), CalibrationButton::Section::gimbal}};
  for (const SectionCase& c : cases) {
    ASSERT_NE(c.model, nullptr);
    // Checks the model's consistency while the rows are read and aborts the run on a violation.
    QAbstractItemModelTester tester(c.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The roles are looked up by name, since names are what QML uses. The default of -1 shows a
    // missing one.
    const int labelRole = c.model->roleNames().key("label", -1);
    const int indexRole = c.model->roleNames().key("buttonIndex", -1);
    ASSERT_NE(labelRole, -1);
    ASSERT_NE(indexRole, -1);
    std::vector<int> expected;
    // The indexes count through the whole button list and not within the section: the gimbal's row
    // 0 stands for button 3. A page that passed its row number to pressButton would start the
    // wrong calibration.
    for (int i = 0; i < int(CalibrationState::buttons().size()); ++i)
      if (CalibrationState::buttons()[size_t(i)].section == c.section) expected.push_back(i);
    std::vector<int> shown;
    for (int row = 0; row < c.model->rowCount(); ++row) {
      const QModelIndex index = c.model->index(row, 0);
      shown.push_back(c.model->data(index, indexRole).toInt());
      EXPECT_EQ(c.model->data(index, labelRole).toString(),
                QString::fromUtf8(CalibrationState::buttons()[size_t(shown.back())].label));
    }
    EXPECT_EQ(shown, expected);
  }
  EXPECT_EQ(page->sensorButtons()->rowCount(), 3);
  EXPECT_EQ(page->gimbalButtons()->rowCount(), 6);
}

TEST_F(CalibrationTest, WithoutAnAircraftEveryButtonReportsAndSendsNothing) {
  active.set(nullptr);
  for (int i = 0; i < int(CalibrationState::buttons().size()); ++i) page->pressButton(i);
  // One report for each press, all alike: repeated messages must not be merged on the way.
  EXPECT_EQ(settledReports(), std::vector<UserErrorReport>(CalibrationState::buttons().size(), error("No drone registered")));
  EXPECT_TRUE(aircraft->sensorCommands.empty());
  EXPECT_TRUE(aircraft->cameraCommands.empty());
}

struct CalibrationFailure {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
  // must differ from the other cases.
  const char* name;
  int button;
  ErrorPtr failure;
  const char* shown;
};
class CalibrationFailureTest : public CalibrationTest, public ::testing::WithParamInterface<CalibrationFailure> {};
// A user error's message is added as the reason, while an internal error's text stays out of the
// report. "Timeout" thus gives "Failed to start drone calibration. Reason: Timeout", and
// "Calibration busy" gives the first sentence alone.
TEST_P(CalibrationFailureTest, ReportsTheActionWithTheCauseAsReason) {
  page->pressButton(GetParam().button);
  aircraft->commandReplies.back().fail(GetParam().failure);
  EXPECT_EQ(settledReports(), std::vector<UserErrorReport>{error(GetParam().shown)});
}
INSTANTIATE_TEST_SUITE_P(
    Failures, CalibrationFailureTest,
    ::testing::Values(
        CalibrationFailure{"sensorTimeout", 0, makeUserError("Timeout", makeTimeoutError("Request timeout")),
                           "Failed to start drone calibration. Reason: Timeout"},
        CalibrationFailure{"sensorRefused", 2, makeInternalError("Calibration busy"),
                           "Failed to start drone calibration"},
        CalibrationFailure{"gimbalOtherReply", 5, makeInternalError("Non ack response for sent command, 19"),
                           "Failed to start camera calibration"},
        CalibrationFailure{"gimbalTimeout", 3, makeUserError("Timeout", makeTimeoutError("Request timeout")),
                           "Failed to start camera calibration. Reason: Timeout"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibrationTest, EachPressReportsItsOwnFailure) {
  page->pressButton(0);
  page->pressButton(0);
  ASSERT_EQ(aircraft->commandReplies.size(), 2u);
  // The replies fail in the reverse order of the presses, and both come from the same button, so
  // the second press must neither replace nor cancel the first.
  aircraft->commandReplies[1].fail(makeInternalError("a"));
  aircraft->commandReplies[0].fail(makeInternalError("b"));
  EXPECT_EQ(settledReports().size(), 2u);
}

TEST_F(CalibrationTest, AFailureAfterThePageClosedIsNotReported) {
  page->pressButton(0);
  // Destroys the page while its command is still waiting. The failure that follows must not reach
  // the destroyed page or the reporter, which lives on.
  page.reset();
  aircraft->commandReplies[0].fail(makeInternalError("late"));
  EXPECT_TRUE(settledReports().empty());
}

// Follows the log through four steps: text present at opening is left unread, the next
// notification brings the whole log, an empty view changes nothing, and another log replaces the
// rows. The page asks to scroll to the end only when a notification brought text, so the count
// goes 1, 1, 2.
TEST_F(CalibrationTest, TheLogShowsTheWholeTextFromTheFirstNotification) {
  auto log = std::make_shared<StatusTextLog>();
  append(log, "before");  // the holder already has text
  page = std::make_unique<CalibrationState>(active, statusText, reporter);  // not read on opening
  EXPECT_EQ(linesOf(*page->log()), QStringList{});
  QSignalSpy scroll(page.get(), &CalibrationState::scrollLogToEndRequested);
  append(log, "Gyro calibration started");
  EXPECT_EQ(linesOf(*page->log()), (QStringList{"before", "Gyro calibration started"}));
  EXPECT_EQ(scroll.size(), 1);
  statusText.set(StatusTextLogView{});  // no aircraft: the log stays
  EXPECT_EQ(linesOf(*page->log()), (QStringList{"before", "Gyro calibration started"}));
  EXPECT_EQ(scroll.size(), 1);
  append(std::make_shared<StatusTextLog>(), "other");  // another aircraft's log
  EXPECT_EQ(linesOf(*page->log()), QStringList{"other"});
  EXPECT_EQ(scroll.size(), 2);
}

// A new text costs the page its own row, and the row its log let go for it, however many
// texts came before: rows are appended and removed, never all made again.
TEST_F(CalibrationTest, ANewTextCostsTheLogOneRow) {
  auto log = std::make_shared<StatusTextLog>();
  // Fills the log to its limit directly, without telling the holder, so the page learns nothing
  // until the append below.
  for (size_t i = 0; i < StatusTextLog::kMaxTexts; ++i) log->append("text " + std::to_string(i));
  append(log, "first seen");  // the page's first notification: every row at once
  QAbstractItemModelTester tester(page->log(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The spies are attached after the first notification, whose reset is expected, so any reset
  // counted here comes from a later text.
  QSignalSpy resets(page->log(), &QAbstractItemModel::modelReset);
  QSignalSpy inserted(page->log(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(page->log(), &QAbstractItemModel::rowsRemoved);
  for (int i = 0; i < 50; ++i) append(log, "repeated");
  EXPECT_EQ(resets.size(), 0);
  ASSERT_EQ(inserted.size(), 50);
  ASSERT_EQ(removed.size(), 50);
  for (int i = 0; i < 50; ++i) {
    // Arguments 1 and 2 of these signals are the first and last row, so equal numbers mean a
    // single row. For the removals both must be 0, the oldest text.
    EXPECT_EQ(inserted[i][1].toInt(), inserted[i][2].toInt());  // one row each
    EXPECT_EQ(removed[i][1].toInt(), 0);
    EXPECT_EQ(removed[i][2].toInt(), 0);
  }
  const QStringList lines = linesOf(*page->log());
  ASSERT_EQ(lines.size(), int(StatusTextLog::kMaxTexts));
  // The full log began at "text 0". "first seen" pushed that out and the 50 repeats pushed out 1
  // to 50, which leaves 51 at the top.
  EXPECT_EQ(lines.front(), "text 51");
  EXPECT_EQ(lines.back(), "repeated");
}
