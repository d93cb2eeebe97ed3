#include <gtest/gtest.h>

#include <vector>

#include <QCoreApplication>
#include <QTranslator>

#include "kelvane/providers/error_providers.h"
#include "testkit/src/fake_clock.h"
#include "testkit/src/log_capture.h"

namespace {

class UserReporterTest : public ::testing::Test {
 protected:
  void listen() {
    sub = reporter.listen([this](const UserErrorReport& r) { shown.push_back(r); });
  }
  FakeClock clock;
  UserReporter reporter{clock};
  std::vector<UserErrorReport> shown;
  Subscription sub;
};

TEST_F(UserReporterTest, ReportsArriveAfterThePublisherReturnsInPublishedOrder) {
  listen();
  reporter.reportUserStr("Network is up: 10.0.0.1");
  reporter.reportUserErrorStr("Drone unregistered");
  reporter.reportUserError(UserError("Network is down", makeInternalError("gone")));
  EXPECT_TRUE(shown.empty());  // not inside the publishing call
  clock.advance(Millis(0));
  EXPECT_EQ(shown, (std::vector<UserErrorReport>{{"Network is up: 10.0.0.1", UserReportKind::info},
                                                 {"Drone unregistered", UserReportKind::error},
                                                 {"Network is down", UserReportKind::error}}));
}

TEST_F(UserReporterTest, ReportMadeByAListenerComesAfterTheCurrentOnes) {
  sub = reporter.listen([this](const UserErrorReport& r) {
    shown.push_back(r);
    if (r.message == "first") reporter.reportUserStr("from listener");
  });
  reporter.reportUserStr("first");
  reporter.reportUserStr("second");
  clock.advance(Millis(0));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].message, "second");
  EXPECT_EQ(shown[2].message, "from listener");
}

struct MessageCase {
  const char* name;
  ErrorPtr error;
  const char* shownText;
};

class UserErrorTextTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(UserErrorTextTest, ShowsTheUserMessage) {
  FakeClock clock;
  UserReporter reporter(clock);
  std::vector<UserErrorReport> shown;
  auto sub = reporter.listen([&](const UserErrorReport& r) { shown.push_back(r); });
  reporter.reportUserError(GetParam().error);
  clock.advance(Millis(0));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message.toStdString(), GetParam().shownText);
  EXPECT_EQ(shown[0].kind, UserReportKind::error);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UserErrorTextTest,
    ::testing::Values(
        MessageCase{"internalCause", makeUserError("Log export failed", makeInternalError("disk full")),
                    "Log export failed"},
        MessageCase{"userCause",
                    makeUserError("Failed to save config", makeUserError("Timeout", makeTimeoutError("no answer"))),
                    "Failed to save config. Reason: Timeout"},
        MessageCase{"sentenceKept", makeUserError("Stop!", makeUserError("Busy", makeInternalError("x"))),
                    "Stop! Reason: Busy"}),
    [](const auto& info) { return std::string(info.param.name); });

// Before the window listens (all of start-up) reports are logged at once and kept: the
// first listener gets them in a later turn as one report, their texts in order one a
// line (an error when any is), so that none hides another; what comes within
// kStartUpGrace joins that report, what comes after stands alone.
TEST(UserReporterLogTest, ReportsBeforeAnyListenerAreLoggedAndKeptForTheFirstListener) {
  LogCapture log(LogLevel::info);
  FakeClock clock;
  UserReporter reporter(clock);
  reporter.reportUserError(UserError("Failed to apply config", makeInternalError("Config is already being applied")));
  reporter.reportUserStr("Network is up: 192.168.168.5");
  clock.advance(Millis(0));

  const std::string text = log.text();
  EXPECT_NE(text.find("[SEVERE] [app] Failed to apply config\nInternal error. Config is already being applied"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[INFO] [app] Network is up: 192.168.168.5"), std::string::npos) << text;

  std::vector<UserErrorReport> shown;
  auto sub = reporter.listen([&](const UserErrorReport& r) { shown.push_back(r); });
  EXPECT_TRUE(shown.empty());  // not inside listen()
  clock.advance(Millis(0));
  EXPECT_EQ(shown, (std::vector<UserErrorReport>{
                       {"Failed to apply config\nNetwork is up: 192.168.168.5", UserReportKind::error}}));

  // What the first moments on the screen say joins them, in its place: the one report again.
  clock.advance(UserReporter::kStartUpGrace - Millis(1));
  reporter.reportUserErrorStr("Network is down");
  clock.advance(Millis(0));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], (UserErrorReport{"Failed to apply config\nNetwork is up: 192.168.168.5\nNetwork is down",
                                       UserReportKind::error}));
  // After that every report stands alone.
  clock.advance(Millis(1));
  reporter.reportUserErrorStr("No drone registered");
  clock.advance(Millis(0));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2], (UserErrorReport{"No drone registered", UserReportKind::error}));

  // Delivered once: a second listener hears only what comes after it.
  std::vector<UserErrorReport> second;
  auto sub2 = reporter.listen([&](const UserErrorReport& r) { second.push_back(r); });
  clock.advance(Millis(10));
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(shown.size(), 3u);

  // One kept report is delivered as it is, an information one green.
  sub.cancel();
  sub2.cancel();
  reporter.reportUserStr("Drone unregistered");
  std::vector<UserErrorReport> third;
  auto sub3 = reporter.listen([&](const UserErrorReport& r) { third.push_back(r); });
  clock.advance(Millis(0));
  EXPECT_EQ(third, (std::vector<UserErrorReport>{{"Drone unregistered", UserReportKind::info}}));
}

// Kept while nobody listens: the newest kKeptReports, in order. A listener gone before
// its reports were delivered leaves them kept for the next one.
TEST(UserReporterLogTest, KeptReportsAreBoundedAndOutliveAListenerThatLeftBeforeDelivery) {
  FakeClock clock;
  UserReporter reporter(clock);
  const int made = static_cast<int>(UserReporter::kKeptReports) + 5;
  for (int i = 0; i < made; ++i) reporter.reportUserErrorStr(QString::number(i));
  {
    auto gone = reporter.listen([](const UserErrorReport&) { ADD_FAILURE() << "delivered to a listener that left"; });
  }
  reporter.reportUserStr("after");
  clock.advance(Millis(0));

  std::vector<UserErrorReport> delivered;
  auto sub = reporter.listen([&](const UserErrorReport& r) { delivered.push_back(r); });
  clock.advance(Millis(0));
  ASSERT_EQ(delivered.size(), 1u);
  const QStringList shown = delivered[0].message.split(QLatin1Char('\n'));
  ASSERT_EQ(static_cast<size_t>(shown.size()), UserReporter::kKeptReports);
  EXPECT_EQ(shown.back(), "after");
  EXPECT_EQ(shown.front(), QString::number(made - static_cast<int>(UserReporter::kKeptReports) + 1));
  for (qsizetype i = 1; i + 1 < shown.size(); ++i) EXPECT_EQ(shown[i].toInt(), shown[i - 1].toInt() + 1);
  EXPECT_EQ(delivered[0].kind, UserReportKind::error);
}

// A catalogue of one language for the reporter's own texts.
class TestCatalogue : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (qstrcmp(context, "ReporterTest") == 0 && qstrcmp(source, "Stored data set aside as %1") == 0)
      return QStringLiteral("Datos apartados como %1");
    if (qstrcmp(context, "ReporterTest") == 0 && qstrcmp(source, "Key of %1 unreadable") == 0)
      return QStringLiteral("Clave de %1 ilegible");
    if (qstrcmp(context, "UserReporter") == 0 && qstrcmp(source, " Reason: ") == 0) return QStringLiteral(" Motivo: ");
    return {};
  }
  bool isEmpty() const override { return false; }
};

// A ReportText made before the language is known (start-up) is translated when it is
// shown, in the language installed by then; the log has it in English. An argument is
// put in as it stands, a "%2" in it included.
TEST(UserReporterLogTest, ReportTextsAreTranslatedWhenShownAndLoggedInEnglish) {
  LogCapture log(LogLevel::info);
  FakeClock clock;
  UserReporter reporter(clock);
  reporter.reportUserErrorStr(ReportText{"ReporterTest", "Stored data set aside as %1", {"/data/100%2/app.db.x"}});
  reporter.reportUserError(ReportText{"ReporterTest", "Key of %1 unreadable", {"10.0.0.242"}},
                           makeUserError("Timeout", makeInternalError("no answer")));
  TestCatalogue spanish;
  ASSERT_TRUE(QCoreApplication::installTranslator(&spanish));
  std::vector<UserErrorReport> shown;
  auto sub = reporter.listen([&](const UserErrorReport& r) { shown.push_back(r); });
  clock.advance(Millis(0));
  QCoreApplication::removeTranslator(&spanish);

  EXPECT_EQ(shown, (std::vector<UserErrorReport>{
                       {"Datos apartados como /data/100%2/app.db.x\nClave de 10.0.0.242 ilegible. Motivo: Timeout",
                        UserReportKind::error}}));
  const std::string text = log.text();
  EXPECT_NE(text.find("[SEVERE] [app] Stored data set aside as /data/100%2/app.db.x"), std::string::npos) << text;
  EXPECT_NE(text.find("[SEVERE] [app] Key of 10.0.0.242 unreadable. Reason: Timeout"), std::string::npos) << text;
}

TEST(UserReporterLogTest, EachReportIsLoggedAtItsLevelWhenPublished) {
  LogCapture log(LogLevel::info);
  FakeClock clock;
  UserReporter reporter(clock);
  std::vector<UserErrorReport> shown;
  auto sub = reporter.listen([&](const UserErrorReport& r) { shown.push_back(r); });
  reporter.reportUserErrorStr("No drone registered");
  // Logged at once, shown in the next turn.
  EXPECT_NE(log.text().find("[SEVERE] [app] No drone registered"), std::string::npos);
  EXPECT_TRUE(shown.empty());
  clock.advance(Millis(0));
  EXPECT_EQ(shown.size(), 1u);
}

TEST(UserErrorEventsProviderTest, ShowsTheLatestReportTheKeptOnesFirst) {
  FakeClock clock;
  UserReporter reporter(clock);
  reporter.reportUserStr("before the application");
  UserErrorEventsProvider events(reporter);
  EXPECT_TRUE(events.value().isLoading());  // loading until the first report is delivered
  EXPECT_EQ(events.property("message").toString(), "");
  clock.advance(Millis(0));
  EXPECT_EQ(events.message(), "before the application");

  clock.advance(UserReporter::kStartUpGrace);
  int changes = 0;
  auto sub = events.listen([&](const AsyncValue<UserErrorReport>&, const AsyncValue<UserErrorReport>&) { ++changes; });
  reporter.reportUserErrorStr("Failed to arm drone");
  reporter.reportUserErrorStr("Failed to arm drone");
  reporter.reportUserStr("Drone unregistered");
  clock.advance(Millis(0));
  EXPECT_EQ(changes, 3);  // equal reports each notify
  EXPECT_EQ(events.message(), "Drone unregistered");
  EXPECT_FALSE(events.property("isError").toBool());
}

}  // namespace
