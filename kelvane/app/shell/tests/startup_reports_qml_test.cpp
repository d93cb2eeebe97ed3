// What the station could not keep at start-up reaches the pilot's window. The real
// station starts on an application folder as the pilot may bring it (a database that is
// no database, one moved without its key file, stored settings that do not read), its
// window comes up on the main flight screen, and the snack bar shows the start-up's report
// in the station's language: the text read off the window, the bar drawn in its colour.
#include <gtest/gtest.h>

#include <tuple>

#include <QFile>
#include <QTranslator>

#include "kelvane/app/shell/user_report_listener.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"
#include "testkit/station/window_picture.h"

namespace {

// A start-up report: the folder as the pilot brings it, and the report's source text
// (in the ServiceManager's catalogue context) with what fills its "%1" once started.
struct FolderCase {
  const char* name;
  std::function<void(smtest::Harness&)> prepare;
  const char* source;
  std::function<QString(FlightStation&)> argument;
  friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
};

Task<Status> startedNow(VideoGateService&, VideoGateConfig) { co_return Status(); }

// With the stored configuration gone the defaults apply: the main router and the video
// gate would bind the default ports, which other tests may hold; the router takes a
// scripted socket, the gate is not started, and the default interface is listed, so that
// nothing else is reported.
void withDefaultConfiguration(smtest::Harness& h) {
  h.fakeRouterSocket = true;
  h.options.startVideoGate = startedNow;
  h.listing = QList<QHostAddress>{QHostAddress(AppConfig::defaults().networkInterfaceIp)};
}

const FolderCase kFolders[] = {
    {"unreadableDatabase",
     [](smtest::Harness& h) {
       QFile db(h.dir.filePath("app.db"));
       ASSERT_TRUE(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
       ASSERT_GT(db.write(QByteArray(8192, 'x')), 0);
       withDefaultConfiguration(h);
     },
     "The stored data could not be read and was set aside as %1; settings, paired aircraft and fences start anew.",
     [](FlightStation& fs) { return fs.station->services().appDatabase().setAsidePath().value_or("<none>"); }},
    {"movedWithoutItsKeyFile",
     [](smtest::Harness& h) {
       h.seed(std::nullopt, {smtest::drone(FlightStation::kAircraft, FlightStation::kKeyHex)});
       ASSERT_TRUE(QFile::remove(h.dir.filePath("data-protection.key")));
       // The station's own protector, as the running station makes it over its folder.
       h.options.dataProtector = nullptr;
     },
     "The link key of drone %1 cannot be read; pair the drone again",
     [](FlightStation&) { return QString::fromStdString(NodeAddress(FlightStation::kAircraft).toString()); }},
    {"unreadableSettings",
     [](smtest::Harness& h) {
       AppDatabaseOptions o;
       o.folder = h.dir.path();
       AppDatabase db(h.clock, o);
       ASSERT_TRUE(smtest::spun(db.initialize()).ok());
       ASSERT_TRUE(smtest::spun(db.database()->execute("UPDATE app_config SET telemetry_listen_port = 'nine'")).ok());
       ASSERT_TRUE(smtest::spun(db.close()).ok());
       withDefaultConfiguration(h);
     },
     "The stored settings could not be read; the default settings are used until settings are saved",
     [](FlightStation&) { return QString(); }},
};

class StartupReports : public ::testing::TestWithParam<std::tuple<FolderCase, const char*>> {};

TEST_P(StartupReports, ReachTheWindowInItsLanguage) {
  const FolderCase& folder = std::get<0>(GetParam());
  const char* language = std::get<1>(GetParam());
  FlightStationOptions options = FlightStationOptions::withoutAircraft().inLanguage(language);
  options.prepareFolder = folder.prepare;
  FlightStation fs(options);
  const Status started = fs.start();
  ASSERT_TRUE(started.ok()) << started.error()->format();

  QTranslator catalogue;
  ASSERT_TRUE(catalogue.load(QStringLiteral(":/i18n/kelvane_%1.qm").arg(QLatin1String(language))));
  QString expected = catalogue.translate("ServiceManager", folder.source);
  if (expected.isEmpty()) expected = QString::fromUtf8(folder.source);  // English: the source itself
  expected.replace(QStringLiteral("%1"), folder.argument(fs));

  QQuickWindow* window = fs.window->window();
  auto* bar = qobject_cast<QQuickItem*>(findByName(window->contentItem(), "snackBar"));
  auto* box = qobject_cast<QQuickItem*>(findByName(window->contentItem(), "snackBarBox"));
  auto* text = qobject_cast<QQuickItem*>(findByName(window->contentItem(), "snackBarText"));
  ASSERT_TRUE(bar && box && text);
  fs.h.flush();
  ASSERT_TRUE(spinUntil([&] { return bar->isVisible(); }, 3000)) << "no report on the window";
  const QString shown = text->property("text").toString();
  EXPECT_TRUE(shown.split(QLatin1Char('\n')).front().startsWith(expected))
      << "shown: " << shown.toStdString() << "\nexpected: " << expected.toStdString();

  // Drawn as the pilot sees it: the red bar inside the window, its text readable on it.
  const QImage picture = grabbed(window);
  const QRect boxRect = pictureRect(box, picture);
  ASSERT_TRUE(picture.rect().contains(boxRect)) << "the bar is outside the window";
  EXPECT_EQ(QColor(picture.pixel(boxRect.left() + 2, boxRect.center().y())),
            QColor::fromRgba(UserReportListener::kErrorColor));
  EXPECT_GE(textContrast(picture, pictureRect(text, picture)), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Folders, StartupReports,
                         ::testing::Combine(::testing::ValuesIn(kFolders), ::testing::Values("en", "es", "ar")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

}  // namespace
