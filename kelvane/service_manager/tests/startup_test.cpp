// Start-up: each failing step ends init with its own text; what a fresh folder stores;
// restoring the stored aircraft; shut-down releases what start-up made.
#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "testkit/station/service_manager_harness.h"
#include "kelvane/storage/sqlite_database.h"
#include "testkit/sqlite/read_only_sqlite_files.h"
#include "testkit/src/scoped_time_zone.h"

using namespace smtest;

namespace {

struct StepCase {
  const char* name;
  StartupStep step;
  const char* headline;
  bool namesDatabase;  // the advice with the database path follows
};

class StartupStepFailureTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StartupStepFailureTest, EndsStartUpWithTheStepsOwnText) {
  const StepCase& c = GetParam();
  Harness h;
  h.seed(loopbackConfig());
  const ErrorPtr cause = makeInternalError("injected failure");
  h.options.failStep = [&](StartupStep step) { return step == c.step ? cause : nullptr; };
  Status started = h.init();
  ASSERT_FALSE(started.ok());
  ASSERT_TRUE(isUserError(started.error()));
  std::string expected = c.headline;
  if (c.namesDatabase) {
    expected += ". If this happened after an update or schema change, close the app, delete db file at " +
                QDir(h.dir.path()).filePath("app.db").toStdString() + ", and start again.";
  }
  EXPECT_EQ(started.error()->userMessage(), expected);
  auto user = std::dynamic_pointer_cast<const UserError>(started.error());
  EXPECT_EQ(user->cause(), cause);
  EXPECT_FALSE(h.manager->initialized());
  // Nothing made before is released: the database stays open until dispose.
  EXPECT_NO_THROW((void)h.manager->appDatabase().database());
  spinTask(h.manager->dispose());
  EXPECT_THROW((void)h.manager->appDatabase().database(), std::logic_error);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StartupStepFailureTest,
    ::testing::Values(
        // The two headlines that end in a full stop get one full stop before the advice.
        StepCase{"database", StartupStep::openDatabase, "Failed to initialize local database", true},
        StepCase{"config", StartupStep::loadConfig, "Failed to load application configuration", true},
        StepCase{"mapping", StartupStep::loadControlsMapping, "Failed to load controls mapping", true},
        StepCase{"rules", StartupStep::loadFlightRules, "Failed to load flight rules configuration", true},
        StepCase{"folders", StartupStep::prepareFolders, "Failed to prepare application data directories", false},
        StepCase{"storage", StartupStep::droneStorage, "Failed to initialize drone storage", true},
        StepCase{"video", StartupStep::videoController, "Failed to initialize video controller", false},
        StepCase{"gamepad", StartupStep::gamepadInput, "Failed to initialize gamepad input", false},
        StepCase{"drone", StartupStep::restoreDrone, "Failed to initialize registered drone", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupTest, FreshFolderStoresDefaultConfigAndRulesButNotTheMapping) {
  Harness h;
  ASSERT_TRUE(h.init().ok());
  auto db = h.manager->appDatabase().database();
  AppConfigDbService configs(db, h.clock);
  FlightRulesDbService rules(db, h.clock);
  ControlsMappingDbService mappings(db, h.clock);
  auto config = spun(configs.getConfig());
  ASSERT_TRUE(config.ok());
  ASSERT_TRUE(config->has_value());
  EXPECT_EQ((*config)->networkInterfaceIp, AppConfig::defaults().networkInterfaceIp);
  auto storedRules = spun(rules.getRules());
  ASSERT_TRUE(storedRules.ok());
  EXPECT_TRUE(storedRules->has_value());
  auto mapping = spun(mappings.getMapping());
  ASSERT_TRUE(mapping.ok());
  EXPECT_FALSE(mapping->has_value());
  EXPECT_TRUE(h.manager->initialControlsMapping() == ControlsMapping::defaults());
  // The container's settings start from what was loaded.
  EXPECT_EQ(h.container->appConfigNotifierProvider().value().networkInterfaceIp,
            h.manager->config().networkInterfaceIp);
  EXPECT_TRUE(QDir(h.dir.filePath("terrain_tiles")).exists());
  EXPECT_TRUE(QDir(h.dir.filePath("map_tiles")).exists());
}

// The tile caches download from the servers the options name, and from the production
// ones when they name none.
TEST(StartupTest, TheTileCachesDownloadFromTheServersTheOptionsName) {
  struct Case {
    QString elevationTemplate, mapOrigin;
    QString elevationUrl, mapUrl;  // elevationUrl: "{s}" is the rotating sub-domain
  };
  const Case cases[] = {
      {"", "", "https://{s}.elevation.kelvane.net/srtm/14/7/3.ddm",
       "https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/9/5/4"},
      {"http://127.0.0.1:8123/srtm/{z}/{y}/{x}.ddm?s={s}", "http://127.0.0.1:8124",
       "http://127.0.0.1:8123/srtm/14/7/3.ddm?s={s}",
       "http://127.0.0.1:8124/ArcGIS/rest/services/World_Imagery/MapServer/tile/9/5/4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elevationUrl.toStdString());
    Harness h;
    h.options.elevationTileUrlTemplate = c.elevationTemplate;
    h.options.mapTileServerOrigin = c.mapOrigin;
    ASSERT_TRUE(h.init().ok());
    const QString elevation = h.manager->terrainCacheService().expandURL(3, 7);
    QStringList accepted;
    for (const char* sub : {"a", "b", "c"}) accepted << QString(c.elevationUrl).replace("{s}", sub);
    EXPECT_TRUE(accepted.contains(elevation)) << elevation.toStdString();
    EXPECT_EQ(h.manager->mapTileCacheService().expandUrl(MapTileLayerType::satellite, 9, 4, 5).toStdString(),
              c.mapUrl.toStdString());
    spinTask(h.manager->dispose());
  }
}

TEST(StartupTest, ARouterThatCannotBindIsReportedAndStartUpGoesOn) {
  Harness h;
  AppConfig c = loopbackConfig();
  c.networkInterfaceIp = QStringLiteral("203.0.113.77");  // not an address of this host
  h.seed(c);
  h.listing = QList<QHostAddress>{QHostAddress(QStringLiteral("203.0.113.77"))};  // the watch stays quiet
  ASSERT_TRUE(h.init().ok());
  h.flush();
  EXPECT_FALSE(h.manager->udpRouter().running());
  EXPECT_TRUE(h.manager->videoGateService().isRunning());
  auto errors = h.reportTexts(UserReportKind::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].startsWith("Failed to initialize")) << errors[0].toStdString();
}

struct RestoreCase {
  const char* name;
  std::vector<RegisteredDrone> stored;
  const char* reason;   // in the cause's text
  size_t storedAfter;   // aircraft left in storage
};

class RestoreRefusalTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreRefusalTest, EndsStartUpAsFailedRegisteredDrone) {
  const RestoreCase& c = GetParam();
  Harness h;
  h.seed(loopbackConfig(), c.stored);
  Status started = h.init();
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(std::dynamic_pointer_cast<const UserError>(started.error())->message(),
            "Failed to initialize registered drone");
  EXPECT_NE(started.error()->format().find(c.reason), std::string::npos) << started.error()->format();
  EXPECT_EQ(h.manager->droneStorageService().getAllDrones().size(), c.storedAfter);
  EXPECT_EQ(h.manager->activeDroneManager().value(), nullptr);
  // The video stream of a refused aircraft is not left registered.
  for (auto& d : c.stored) EXPECT_EQ(h.manager->videoGateService().getVideoStream(d.nodeAddress, 0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreRefusalTest,
    ::testing::Values(
        RestoreCase{"emptyKey", {drone(0x0A0000F2, "")}, "Invalid encryption key", 1},
        RestoreCase{"keyOfWrongLength", {drone(0x0A0000F2, "00112233")}, "", 1},
        RestoreCase{"twoAircraft",
                    {drone(0x0A0000F2, "5A1F00C3D2E1F0A9B8C7D6E5F4031221"),
                     drone(0x0A0000F3, "5A1F00C3D2E1F0A9B8C7D6E5F4031222")},
                    "More than one drone found in database",
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupTest, AfterTwoStoredAircraftTheNextStartHasNone) {
  Harness h;
  h.seed(loopbackConfig(), {drone(1, "5A1F00C3D2E1F0A9B8C7D6E5F4031221"), drone(2, "5A1F00C3D2E1F0A9B8C7D6E5F4031222")});
  ASSERT_FALSE(h.init().ok());
  spinTask(h.manager->dispose());
  h.container->dispose();
  h.manager.reset();
  h.container.reset();
  ASSERT_TRUE(h.init().ok());
  EXPECT_EQ(h.manager->activeDroneManager().value(), nullptr);
}

// The key file lost (or replaced): the stored aircraft's key cannot be opened. The station
// starts without it and says once which aircraft must be paired again; configuration and
// every other record stay.
TEST(StartupTest, AnAircraftWhoseKeyCannotBeOpenedIsToBePairedAgain) {
  Harness h;
  h.seed(loopbackConfig(), {drone(0x0A0000F2, "5A1F00C3D2E1F0A9B8C7D6E5F4031221")});
  ASSERT_TRUE(QFile::remove(h.dir.filePath("data-protection.key")));
  h.options.dataProtector = std::make_shared<FileDataProtector>(h.dir.filePath("data-protection.key"));
  Status started = h.init();
  ASSERT_TRUE(started.ok()) << started.error()->format();
  h.flush();
  EXPECT_TRUE(h.manager->initialized());
  EXPECT_EQ(h.manager->activeDroneManager().value(), nullptr);
  EXPECT_TRUE(h.manager->droneStorageService().getAllDrones().empty());
  EXPECT_EQ(h.manager->config().networkInterfaceIp, loopbackConfig().networkInterfaceIp);
  auto errors = h.reportTexts(UserReportKind::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(QString::fromStdString(NodeAddress(0x0A0000F2).toString()))) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains("pair")) << errors[0].toStdString();
  EXPECT_FALSE(errors[0].contains("5A1F00C3", Qt::CaseInsensitive));
}

// An app.db this process cannot write ends start-up at the database step, with the
// database's own reason, instead of starting and then losing every save. The pilot is told
// that it cannot be written and where, not to delete it: the data in it is sound.
TEST(StartupTest, ADatabaseThatOpensOnlyForReadingEndsStartUp) {
  Harness h;
  h.seed(loopbackConfig());
  const QString path = QDir(h.dir.path()).filePath("app.db");
  ReadOnlySqliteFiles readOnly({path});
  ASSERT_TRUE(readOnly.active());
  Status started = h.init();
  ASSERT_FALSE(started.ok());
  ASSERT_TRUE(isUserError(started.error()));
  EXPECT_EQ(started.error()->userMessage(),
            "Failed to initialize local database. The database file at " + path.toStdString() +
                " cannot be written: let this user write the file and its folder, and start again."
                " Reason: the database file or its folder is read-only");
  EXPECT_NE(started.error()->format().find("readonly"), std::string::npos) << started.error()->format();
  EXPECT_FALSE(h.manager->initialized());
  spinTask(h.manager->dispose());
}

// A settings row that cannot be read (a port stored as text by a hand edit or another
// program): the station starts on the default settings and says so once, instead of ending
// start-up and sending the pilot to delete the database. The row and everything else
// stored stay; the next save of the settings replaces the row.
TEST(StartupTest, ASettingsRowThatCannotBeReadStartsOnTheDefaultsAndLosesNothing) {
  Harness h;
  h.seed(loopbackConfig(), {drone(0x0A0000F2, "5A1F00C3D2E1F0A9B8C7D6E5F4031221")});
  const QString path = QDir(h.dir.path()).filePath("app.db");
  {
    auto opened = spinTask(SqliteDatabase::open(path));
    ASSERT_TRUE(opened.finished && opened.value->ok());
    std::shared_ptr<SqliteDatabase> db = opened.value->value();
    ASSERT_TRUE(spinTask(db->execute("UPDATE app_config SET telemetry_listen_port = 'abc'")).value->ok());
    (void)spinTask(db->close());
  }
  Status started = h.init();
  ASSERT_TRUE(started.ok()) << started.error()->format();
  h.flush();
  EXPECT_TRUE(h.manager->initialized());
  EXPECT_EQ(h.manager->config().telemetryListenPort, AppConfig::defaults().telemetryListenPort);
  EXPECT_EQ(h.manager->droneStorageService().getAllDrones().size(), 1u);
  // Said once; the default network settings may bring reports of their own after it.
  const auto errors = h.reportTexts(UserReportKind::error);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "The stored settings could not be read; the default settings are used until settings are saved");
  EXPECT_EQ(std::count(errors.begin(), errors.end(), errors[0]), 1);
  auto row = spinTask(h.manager->appDatabase().database()->query("SELECT telemetry_listen_port AS p FROM app_config"));
  ASSERT_TRUE(row.finished && row.value->ok());
  EXPECT_EQ((*row.value)->front().value("p").toString(), "abc");
  spinTask(h.manager->dispose());
}

// Local times stored before the machine's zone changed may lie in the gap of a change to
// daylight saving: the paired aircraft and the terrain sector stored so read through the
// real storage, at the time the clock shows past the gap, and start-up goes on.
TEST(StartupTest, RowsStoredAtALocalTimeTheClockSkippedAreRead) {
  ScopedTimeZone berlin("Europe/Berlin");
  if (!berlin.available()) GTEST_SKIP() << berlin.missing();
  Harness h;
  h.seed(loopbackConfig());
  {
    auto opened = spinTask(SqliteDatabase::open(QDir(h.dir.path()).filePath("app.db")));
    ASSERT_TRUE(opened.finished && opened.value->ok());
    std::shared_ptr<SqliteDatabase> db = opened.value->value();
    ASSERT_TRUE(spinTask(db->execute("INSERT INTO registered_drones (manet_address, encryption_key, created_at) "
                                     "VALUES (?, '5A1F00C3D2E1F0A9B8C7D6E5F4031221', '2025-03-30T02:30:00.000')",
                                     {QVariant(0x0A0000F2)}))
                    .value->ok());
    ASSERT_TRUE(spinTask(db->execute("INSERT INTO terrain_sectors (id, south_lat, north_lat, west_lon, east_lon, zoom, "
                                     "total_tiles, downloaded_tiles, created_at) VALUES ('1743298200000', 47.5, 47.6, "
                                     "8.3, 8.4, 14, 4, 4, '2025-03-30T02:30:00.000')"))
                    .value->ok());
    (void)spinTask(db->close());
  }
  Status started = h.init();
  ASSERT_TRUE(started.ok()) << started.error()->format();
  const auto drones = h.manager->droneStorageService().getAllDrones();
  ASSERT_EQ(drones.size(), 1u);
  EXPECT_EQ(drones[0].createdAt.toLocalTime().toString(Qt::ISODate), "2025-03-30T03:30:00");
  EXPECT_NE(h.manager->activeDroneManager().value(), nullptr);
  auto sectors = spun(h.manager->terrainSectorDbService().loadAll());
  ASSERT_TRUE(sectors.ok()) << sectors.error()->format();
  ASSERT_EQ(sectors->size(), 1u);
  EXPECT_EQ(sectors->front().createdAt.toLocalTime().toString(Qt::ISODate), "2025-03-30T03:30:00");
  spinTask(h.manager->dispose());
}

// A full disk where start-up writes: the pilot is told to free space, not to delete the
// database. The failure is SQLite's own, from a file at its page limit.
TEST(StartupTest, AFullDiskEndsStartUpWithoutSendingThePilotToDeleteTheDatabase) {
  QTemporaryDir other;
  auto full = spinTask(SqliteDatabase::open(other.filePath("full.db")));
  ASSERT_TRUE(full.finished && full.value && full.value->ok());
  std::shared_ptr<SqliteDatabase> db = full.value->value();
  ASSERT_TRUE(spinTask(db->execute("CREATE TABLE t (v BLOB)")).value->ok());
  ASSERT_TRUE(spinTask(db->execute("PRAGMA max_page_count = 4")).value->ok());
  Status write;
  for (int i = 0; i < 20 && write.ok(); ++i)
    write = *spinTask(db->execute("INSERT INTO t VALUES (?)", {QByteArray(3000, 'x')})).value;
  ASSERT_FALSE(write.ok());
  (void)spinTask(db->close());

  Harness h;
  h.seed(loopbackConfig());
  h.options.failStep = [&](StartupStep step) { return step == StartupStep::loadConfig ? write.error() : nullptr; };
  Status started = h.init();
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error()->userMessage(),
            "Failed to load application configuration. The disk holding the database file at " +
                QDir(h.dir.path()).filePath("app.db").toStdString() +
                " is full: free some space on it and start again. Reason: the disk is full");
  spinTask(h.manager->dispose());
}

// The database held by another process: another station on the folder is refused at
// once with a text that says so; a file another program holds locked (a sqlite3 shell in
// a transaction) is reported as busy. Neither start sends the pilot to delete the file,
// which holds every setting, aircraft and fence.
TEST(StartupTest, ADatabaseHeldByAnotherProcessIsNeverAReasonToDeleteIt) {
  for (const char* mode : {"station", "exclusive"}) {
    SCOPED_TRACE(mode);
    Harness h;
    h.seed(loopbackConfig());
    const QString path = QDir(h.dir.path()).filePath("app.db");
    QProcess holder;
    holder.start(QStringLiteral(TESTKIT_DB_HOLDER),
                 {QString::fromLatin1(mode), qstrcmp(mode, "station") == 0 ? h.dir.path() : path});
    ASSERT_TRUE(holder.waitForStarted(10000));
    while (!holder.canReadLine() && holder.state() == QProcess::Running) holder.waitForReadyRead(10000);
    ASSERT_EQ(holder.readLine().trimmed(), "held") << holder.readAllStandardError().toStdString();

    const qint64 holderPid = holder.processId();
    Status started = h.init();
    holder.kill();
    holder.waitForFinished(10000);
    ASSERT_FALSE(started.ok());
    const std::string shown = started.error()->userMessage();
    if (qstrcmp(mode, "station") == 0) {
      EXPECT_EQ(shown, "Another station is already running on the folder " + h.dir.path().toStdString() +
                           " (process " + std::to_string(holderPid) +
                           "): only one station at a time can use it. Close the other station, then start this "
                           "one again.");
    } else {
      EXPECT_EQ(shown, "Failed to initialize local database. The database file at " + path.toStdString() +
                           " is in use by another program: close that program and start again. Reason: the database "
                           "file is in use by another program");
    }
    EXPECT_EQ(shown.find("delete"), std::string::npos);
    spinTask(h.manager->dispose());
  }
}

// A file that is no database is set aside like an empty one, its bytes kept: start-up goes
// on with a new database and the pilot is told once, instead of being sent to delete it.
TEST(StartupTest, AFileThatIsNoDatabaseIsSetAsideAndThePilotToldOnce) {
  Harness h;
  const QString path = QDir(h.dir.path()).filePath("app.db");
  {
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
  }
  Status started = h.init();
  ASSERT_TRUE(started.ok()) << started.error()->format();
  h.flush();
  const QStringList aside = QDir(h.dir.path()).entryList({"app.db.unreadable-*"}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  QFile kept(QDir(h.dir.path()).filePath(aside[0]));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray(4096, 'x'));
  int told = 0;
  for (const QString& e : h.reportTexts(UserReportKind::error))
    if (e.startsWith("The stored data could not be read and was set aside as " + QDir(h.dir.path()).filePath(aside[0])))
      ++told;
  EXPECT_EQ(told, 1);
  spinTask(h.manager->dispose());
}

// An app.db cut to nothing is kept aside, never made anew in place unannounced: start-up
// goes on with a new one and the pilot is told once where the old file went.
TEST(StartupTest, AnEmptyDatabaseIsSetAsideAndThePilotToldOnce) {
  Harness h;
  const QString path = QDir(h.dir.path()).filePath("app.db");
  {
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(h.init().ok());
  h.flush();
  const QStringList aside = QDir(h.dir.path()).entryList({"app.db.unreadable-*"}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(QFileInfo(QDir(h.dir.path()).filePath(aside[0])).size(), 0);
  std::vector<QString> told;
  for (const QString& e : h.reportTexts(UserReportKind::error))
    if (e.contains("set aside")) told.push_back(e);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "The stored data could not be read and was set aside as " + QDir(h.dir.path()).filePath(aside[0]) +
                         "; settings, paired aircraft and fences start anew.");
  EXPECT_GT(QFileInfo(path).size(), 0);  // the new database
  spinTask(h.manager->dispose());
}

TEST(ShutdownTest, DisposeReleasesTheServicesAndClosesTheDatabase) {
  Harness h;
  h.seed(loopbackConfig());
  ASSERT_TRUE(h.init().ok());
  ASSERT_TRUE(h.manager->udpRouter().running());
  ASSERT_TRUE(h.manager->videoGateService().isRunning());
  ASSERT_TRUE(spinTask(h.manager->dispose()));
  EXPECT_TRUE(h.manager->udpRouter().disposed());
  EXPECT_FALSE(h.manager->videoGateService().isRunning());
  EXPECT_FALSE(h.manager->gamepadService().initialized());
  EXPECT_FALSE(h.manager->keyboardControlService().enabled());
  EXPECT_FALSE(h.manager->gamepadControlService().enabled());
  EXPECT_FALSE(h.manager->registrator().registrationActive().value());
  EXPECT_THROW((void)h.manager->appDatabase().database(), std::logic_error);
  // The holders no longer move: a configuration change after dispose is not applied.
  const size_t starts = h.routerStarts.size();
  AppConfig next = h.manager->config();
  next.telemetryListenPort = freeUdpPort();
  (void)h.container->appConfigNotifierProvider().notifier().updateConfig(next);
  EXPECT_EQ(h.routerStarts.size(), starts);
}

}  // namespace
