#include <gtest/gtest.h>

#include <vector>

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

TEST(UserReporterLogTest, ReportsBeforeAnyListenerAreOnlyLogged) {
  LogCapture log(LogLevel::info);
  FakeClock clock;
  UserReporter reporter(clock);
  reporter.reportUserError(UserError("Failed to apply config", makeInternalError("Config is already being applied")));
  reporter.reportUserStr("Network is up: 192.168.168.5");
  clock.advance(Millis(0));

  std::vector<UserErrorReport> shown;
  auto sub = reporter.listen([&](const UserErrorReport& r) { shown.push_back(r); });
  clock.advance(Millis(10));
  EXPECT_TRUE(shown.empty());  // never shown later

  const std::string text = log.text();
  EXPECT_NE(text.find("[SEVERE] [app] Failed to apply config\nInternal error. Config is already being applied"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[INFO] [app] Network is up: 192.168.168.5"), std::string::npos) << text;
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

TEST(UserErrorEventsProviderTest, ShowsOnlyReportsMadeAfterItExistsLatestFirst) {
  FakeClock clock;
  UserReporter reporter(clock);
  reporter.reportUserStr("before the application");
  UserErrorEventsProvider events(reporter);
  clock.advance(Millis(0));
  EXPECT_TRUE(events.value().isLoading());
  EXPECT_EQ(events.property("message").toString(), "");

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
