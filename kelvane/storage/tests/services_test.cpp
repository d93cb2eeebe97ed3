/*
 * Runs the storage services against a real database in a temporary folder and compares what they
 * return with the rows they leave in the tables. The base fixture opens and migrates the database
 * under a fake clock, so stored times can be compared exactly. A test builds its services on the
 * shared handle, drives their coroutines to a result with runTask, and uses raw SQL on the same
 * handle to inspect rows or to plant rows and triggers the services would not write themselves.
 * Later tests also count the jobs issued to SQLite while moving the clock, to show when a service
 * answers from what it remembers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>

#include <QFile>
#include <QTemporaryDir>

#include "kelvane/storage/app_database.h"
#include "kelvane/storage/data_protector.h"
#include "kelvane/storage/date_time_text.h"
#include "testkit/src/fake_clock.h"
#include "kelvane/storage/services/app_config_db_service.h"
#include "kelvane/storage/services/controls_mapping_db_service.h"
#include "kelvane/storage/services/drone_storage_service.h"
#include "kelvane/storage/services/flight_db_service.h"
#include "kelvane/storage/services/flight_rules_db_service.h"
#include "kelvane/storage/services/goto_target_db_service.h"
#include "kelvane/storage/sql_value.h"
#include "testkit/src/run_task.h"

namespace {

// GoogleTest builds a new fixture for each test, so row counts start from a freshly migrated
// database. The order of the members matters: they are destroyed in reverse, so the database goes
// before the clock it was built with and before the folder that holds its file.
class StorageServicesTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running. The handle is taken after initialize()
  // has succeeded, since the tests use it at once for their own SQL.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AppDatabaseOptions options;
    options.folder = dir.path();
    options.logInfo = [](const std::string&) {};
    appDb = std::make_unique<AppDatabase>(clock, options);
    Status s = runTask(appDb->initialize());
    ASSERT_TRUE(s.ok()) << s.error()->format();
    db = appDb->database();
  }
  // A failed query marks the test as failed and yields an empty list, and the test goes on. Check
  // the size before indexing wherever the row might be missing.
  SqlRows rows(const QString& sql, QVariantList params = {}) {
    auto r = runTask(db->query(sql, params));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error()->format());
    return r.ok() ? r.value() : SqlRows{};
  }
  // The assertion returns from this helper and not from the calling test, so after a refused
  // statement the test is marked failed but its next lines still run.
  void exec(const QString& sql, QVariantList params = {}) {
    Status s = runTask(db->execute(sql, params));
    ASSERT_TRUE(s.ok()) << s.error()->format();
  }
  // The fake clock stands still between calls to advance(), so this text, taken after a save,
  // equals the time the save stored. Take it before advancing when the earlier time is the one
  // expected.
  QString now() const { return isoLocalText(clock.now()); }

  QTemporaryDir dir;
  // The odd microseconds make the fraction visible: a stored time has to end in .123456, which a
  // whole second could not show if digits were dropped on the way.
  FakeClock clock{TimePoint(std::chrono::seconds(1'700'000'000) + Micros(123456))};
  std::unique_ptr<AppDatabase> appDb;
  std::shared_ptr<SqliteDatabase> db;
};

// ---- settings -------------------------------------------------------------------------

TEST_F(StorageServicesTest, AppConfigSeedsAndReadsBack) {
  AppConfigDbService service(db, clock);
  // A table without a row is a successful read of nothing, so a caller can tell a first start from
  // a read that failed.
  auto empty = runTask(service.getConfig());
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->has_value());

  ASSERT_TRUE(runTask(service.saveConfig(AppConfig::defaults())).ok());
  SqlRows stored = rows("SELECT * FROM app_config");
  ASSERT_EQ(stored.size(), 1);
  const SqlRow& row = stored.front();
  EXPECT_EQ(row["id"].toLongLong(), 1);
  EXPECT_EQ(row["developer_mode_enabled"].toLongLong(), 1);
  EXPECT_EQ(row["debug_logs_enabled"].toLongLong(), 0);
  EXPECT_EQ(row["language_code"], QVariant(QString("")));
  EXPECT_EQ(row["updated_at"].toString(), now());
  EXPECT_TRUE(row["updated_at"].toString().endsWith(".123456"));
  // toLongLong() would also parse a number held as text, so the type itself is checked to show
  // that the address is stored as an integer.
  EXPECT_EQ(row["manet_address"].typeId(), QMetaType::LongLong);

  AppConfig changed = AppConfig::defaults();
  changed.id = 9;  // stored as 1 whatever it was
  changed.languageCode = "fr";
  changed.debugLogsEnabled = true;
  // This is 4294967280, above the signed 32-bit limit of 2147483647. Passed through a signed
  // 32-bit integer it would come back as -16.
  changed.manetAddress = 0xFFFFFFF0;
  // The quote would end a string literal if the value were pasted into the SQL text. Reading it
  // back unchanged shows that it travels as data.
  changed.registratorFirmwareUpdaterUrl = "http://x/';--";
  ASSERT_TRUE(runTask(service.saveConfig(changed)).ok());
  EXPECT_EQ(rows("SELECT * FROM app_config").size(), 1);
  auto read = runTask(service.getConfig());
  ASSERT_TRUE(read.ok() && read->has_value());
  const AppConfig& c = **read;
  EXPECT_EQ(c.id, 1);
  EXPECT_EQ(c.languageCode, "fr");
  EXPECT_TRUE(c.debugLogsEnabled);
  EXPECT_EQ(c.manetAddress, 0xFFFFFFF0u);
  EXPECT_EQ(c.registratorFirmwareUpdaterUrl, "http://x/';--");
  EXPECT_EQ(c.updatedAt, now());
}

TEST_F(StorageServicesTest, UnreadableConfigRowIsAnError) {
  AppConfigDbService service(db, clock);
  ASSERT_TRUE(runTask(service.saveConfig(AppConfig::defaults())).ok());
  exec("UPDATE app_config SET network_interface_ip = ?", {42});  // TEXT affinity keeps "42" text
  EXPECT_TRUE(runTask(service.getConfig()).ok());
  // SQLite column types are affinities and do not reject text that is no number, so this update
  // succeeds and the bad value is met when the row is read. The service has to report an error
  // there; an empty result would look like a first start.
  exec("UPDATE app_config SET telemetry_listen_port = ?", {QString("port")});
  auto r = runTask(service.getConfig());
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(isInternalError(r.error()));
}

TEST_F(StorageServicesTest, ControlsMappingSavesEveryDefaultAndReadsBackEqual) {
  ControlsMappingDbService service(db, clock);
  auto empty = runTask(service.getMapping());
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->has_value());
  ASSERT_TRUE(runTask(service.saveMapping(ControlsMapping::defaults())).ok());
  SqlRows stored = rows("SELECT * FROM controls_mapping");
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0]["id"].toLongLong(), 1);
  EXPECT_EQ(stored[0]["updated_at"].toString(), now());
  // The map's keys are the column names, so a setting added to toMap() is compared here without a
  // change to the test.
  for (const auto& [column, value] : ControlsMapping::defaults().toMap())
    EXPECT_EQ(stored[0][column].toString(), value.toString()) << column.toStdString();
  EXPECT_EQ(stored[0]["gamepad_button_take_photo"].toLongLong(), -1);
  // A default of both sources (g, h, i, m and the gamepad's buttons of their numbers) has
  // no one source to store.
  EXPECT_TRUE(stored[0]["gamepad_button_zoom_in_source"].isNull());
  // The number is stored although its source column is null, so a null source must not be taken to
  // mean that the button has no assignment.
  EXPECT_EQ(stored[0]["gamepad_button_zoom_in"].toLongLong(), 104);
  EXPECT_EQ(stored[0]["camera_sensitivity"].typeId(), QMetaType::Double);

  ControlsMapping m;
  // 2.25 has an exact binary form, so the comparison of the whole mapping below needs no
  // tolerance.
  m.cameraSensitivity = 2.25;
  m.keyYawLeft = "z";
  m.gamepadInvertYaw = true;
  ASSERT_TRUE(runTask(service.saveMapping(m)).ok());
  auto read = runTask(service.getMapping());
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ(**read, m);
  EXPECT_EQ(rows("SELECT id FROM controls_mapping").size(), 1);
}

TEST_F(StorageServicesTest, FlightRulesReadOnlyRowOneAndSaveDefaults) {
  FlightRulesDbService service(db, clock);
  // A row under another id makes the table non-empty before the first read. A reader that simply
  // took the first row would return 99.0 here instead of nothing.
  exec("INSERT INTO flight_rules (id, safety_gap_meters) VALUES (?, ?)", {2, 99.0});
  auto none = runTask(service.getRules());
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());

  ASSERT_TRUE(runTask(service.saveRules(FlightRules::defaults())).ok());
  SqlRows stored = rows("SELECT * FROM flight_rules WHERE id = ?", {1});
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0]["safety_gap_meters"], QVariant(20.0));
  EXPECT_EQ(stored[0]["default_wait_sec"], QVariant(300.0));
  EXPECT_EQ(stored[0]["enable_geofence"], QVariant(qlonglong(0)));
  EXPECT_EQ(stored[0]["warning_distance_meters"], QVariant(40.0));
  EXPECT_EQ(stored[0]["updated_at"].toString(), now());
  EXPECT_EQ(rows("SELECT id FROM flight_rules").size(), 2);  // the id-2 row stays beside it

  exec("DELETE FROM flight_rules");
  // Just the id is given, so none of the settings comes from a save. The read still has to yield a
  // warning distance of 40.0, the value saveRules() stored for the defaults above, and no update
  // time.
  exec("INSERT INTO flight_rules (id) VALUES (1)");
  auto defaults = runTask(service.getRules());
  ASSERT_TRUE(defaults.ok() && defaults->has_value());
  EXPECT_EQ((*defaults)->warningDistanceMeters, 40.0);
  EXPECT_TRUE((*defaults)->updatedAt.isEmpty());

  // Text in place of the usual 0 or 1 is accepted by SQLite, and the reader has to take it as true
  // despite the capitals and the spaces around it.
  exec("UPDATE flight_rules SET enable_geofence = ? WHERE id = 1", {QString(" TRUE ")});
  auto on = runTask(service.getRules());
  ASSERT_TRUE(on.ok() && on->has_value());
  EXPECT_TRUE((*on)->enableGeofence);
}

// ---- paired aircraft ----------------------------------------------------------------

class DroneStorageTest : public StorageServicesTest {
 protected:
  // The base must run first, because it checks the folder in which the protector keeps its key
  // file.
  void SetUp() override {
    StorageServicesTest::SetUp();
    protector = makePlatformDataProtector(dir.path());
  }
  // The minute sets the creation time to 10:minute on one fixed day, and loading sorts by that
  // time. It has to stay within 0 to 59 to give a valid time.
  RegisteredDrone drone(uint32_t address, const QString& key, int minute) {
    return RegisteredDrone{key, NodeAddress(address), QDateTime(QDate(2024, 1, 1), QTime(10, minute), Qt::LocalTime)};
  }
  // Keeps the order of the cache, so one comparison checks both which aircraft are present and
  // where they stand.
  std::vector<uint32_t> addresses(const std::vector<RegisteredDrone>& ds) {
    std::vector<uint32_t> out;
    for (const auto& d : ds) out.push_back(d.nodeAddress.value());
    return out;
  }
  // Shared by the services of a test, so that a key sealed by one can be opened by another that
  // loads the same table.
  std::shared_ptr<DataProtector> protector;
};

TEST_F(DroneStorageTest, InitializeOrdersNewestFirstAndLaterSavesGoLast) {
  {
    // The rows are written through a separate service, so the one under test starts with an empty
    // cache and has to load them from the table.
    DroneStorageService writer(db, protector);
    ASSERT_TRUE(runTask(writer.saveDrone(drone(1, "aa", 1))).ok());
    ASSERT_TRUE(runTask(writer.saveDrone(drone(2, "bb", 5))).ok());
  }
  DroneStorageService service(db, protector);
  EXPECT_TRUE(service.getAllDrones().empty());
  int notified = 0;
  Subscription sub = service.cache().addListener([&] { ++notified; });
  ASSERT_TRUE(runTask(service.initialize()).ok());
  EXPECT_EQ(notified, 2);
  // Address 2 was created at 10:05 and address 1 at 10:01, so the newer one leads although it was
  // saved second.
  EXPECT_EQ(addresses(service.getAllDrones()), (std::vector<uint32_t>{2, 1}));
  // Created at 10:30, this is the newest of the three, yet it goes to the end: sorting by date
  // belongs to loading, and a save appends an address the cache does not hold yet.
  ASSERT_TRUE(runTask(service.saveDrone(drone(3, "cc", 30))).ok());
  EXPECT_EQ(addresses(service.getAllDrones()), (std::vector<uint32_t>{2, 1, 3}));

  // Replacing a cached address keeps its place and notifies once.
  notified = 0;
  ASSERT_TRUE(runTask(service.saveDrone(drone(2, "dd", 40))).ok());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(addresses(service.getAllDrones()), (std::vector<uint32_t>{2, 1, 3}));
  EXPECT_EQ(service.getAllDrones().front().encryptionKey, "dd");

  // Deleting an address that is not stored changes nothing but still notifies once.
  notified = 0;
  ASSERT_TRUE(runTask(service.deleteDrone(NodeAddress(77))).ok());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(service.getAllDrones().size(), 3u);
  ASSERT_TRUE(runTask(service.deleteDrone(NodeAddress(1))).ok());
  EXPECT_EQ(addresses(service.getAllDrones()), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(rows("SELECT * FROM registered_drones").size(), 2);

  ASSERT_TRUE(runTask(service.clear()).ok());
  EXPECT_TRUE(service.getAllDrones().empty());
  EXPECT_TRUE(rows("SELECT * FROM registered_drones").isEmpty());
}

TEST_F(DroneStorageTest, KeysAreSealedAtRestAndLegacyHexStillReads) {
  DroneStorageService service(db, protector);
  ASSERT_TRUE(runTask(service.saveDrone(drone(5, "0123456789abcdef", 1))).ok());
  SqlRows stored = rows("SELECT encryption_key FROM registered_drones WHERE manet_address = ?", {5});
  ASSERT_EQ(stored.size(), 1);
  QString atRest = stored[0]["encryption_key"].toString();
  EXPECT_TRUE(DataProtector::isSealed(atRest));
  EXPECT_FALSE(atRest.contains("0123456789abcdef"));

  // Written past the service, so the key lies in the table as plain hexadecimal. Its 2023 date
  // makes it older than address 5, which is why it is expected at index 1 after loading.
  exec("INSERT INTO registered_drones (encryption_key, manet_address, created_at) VALUES (?, ?, ?)",
       {QString("00ff00ff"), 6, QString("2023-01-01T00:00:00.000")});
  DroneStorageService reader(db, protector);
  ASSERT_TRUE(runTask(reader.initialize()).ok());
  auto all = reader.getAllDrones();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].encryptionKey, "0123456789abcdef");
  EXPECT_EQ(all[1].encryptionKey, "00ff00ff");

  // Loading the legacy aircraft sealed its key at rest; it reads back the same, and the
  // other row was left as it was.
  SqlRows resealed = rows("SELECT encryption_key FROM registered_drones WHERE manet_address = ?", {6});
  ASSERT_EQ(resealed.size(), 1);
  EXPECT_TRUE(resealed[0]["encryption_key"].toString().startsWith("sealed:"));
  EXPECT_FALSE(resealed[0]["encryption_key"].toString().contains("00ff00ff"));
  EXPECT_EQ(rows("SELECT encryption_key FROM registered_drones WHERE manet_address = ?", {5})[0]["encryption_key"],
            QVariant(atRest));
  // A new service has no cached key to fall back on, so this load has to open the sealed text. The
  // equal creation time shows that sealing the key did not disturb the row's date.
  DroneStorageService again(db, protector);
  ASSERT_TRUE(runTask(again.initialize()).ok());
  ASSERT_EQ(again.getAllDrones().size(), 2u);
  EXPECT_EQ(again.getAllDrones()[1].encryptionKey, "00ff00ff");
  EXPECT_EQ(again.getAllDrones()[1].createdAt, all[1].createdAt);
}

// Sealing needs the key file; when it is refused the legacy aircraft still loads, its key
// stays as it was until a later load can seal it.
TEST_F(DroneStorageTest, ALegacyKeyThatCannotBeSealedNowStillLoads) {
  exec("INSERT INTO registered_drones (encryption_key, manet_address, created_at) VALUES (?, ?, ?)",
       {QString("00ff00ff"), 6, QString("2023-01-01T00:00:00.000")});
  // The file is planted before anything has been sealed in this test, so the protector meets it
  // instead of making a key of its own.
  QFile key(dir.filePath("data-protection.key"));
  ASSERT_TRUE(key.open(QIODevice::WriteOnly));
  key.write(QByteArray(31, 'k'));  // not a whole key: refused
  key.close();
  // With owner-only access, the length of 31 bytes is what is left to be wrong with the file.
  ASSERT_TRUE(key.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  DroneStorageService service(db, protector);
  Status s = runTask(service.initialize());
  ASSERT_TRUE(s.ok()) << s.error()->format();
  ASSERT_EQ(service.getAllDrones().size(), 1u);
  EXPECT_EQ(service.getAllDrones()[0].encryptionKey, "00ff00ff");
  // The stored text must be exactly the old one: a failed sealing may neither blank the key nor
  // leave half a sealed form, or the next load would lose the aircraft.
  EXPECT_EQ(rows("SELECT encryption_key FROM registered_drones")[0]["encryption_key"], QVariant(QString("00ff00ff")));
}

// A row whose key this user cannot open is an aircraft to pair again, not a failure of
// the whole read: it stays out of the cache, is named once in unreadableDrones() (without
// any key text), and its row is kept aside in the table until a pairing replaces it, so a
// key file put back later opens it again.
TEST_F(DroneStorageTest, AnAircraftWhoseKeyCannotBeOpenedIsSetAside) {
  QTemporaryDir otherUser;
  // Another folder means another key file, so this is the same plain key in a well-formed sealed
  // text that our protector cannot open.
  Result<QString> foreign = makePlatformDataProtector(otherUser.path())->seal("5a1f00c3d2e1f0a9");
  ASSERT_TRUE(foreign.ok());
  Result<QString> ours = protector->seal("5a1f00c3d2e1f0a9");
  ASSERT_TRUE(ours.ok());
  QString tampered = ours.value();
  // Writing B where an A already stands, and A elsewhere, guarantees a real change. The length and
  // the prefix stay as they were, so the text still looks sealed and fails on its content.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    QString stored;
  };
  const std::vector<Case> cases = {
      {"sealed under another key (a lost key file)", foreign.value()},
      {"tampered", tampered},
      {"another system's sealed form", QStringLiteral("sealed:dpapi:AAAA")},
      {"malformed sealed form", QStringLiteral("sealed:v1:!!")},
      {"neither sealed nor hexadecimal", QStringLiteral("not a key")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one table. Without this, the aircraft 7 paired at the end of one pass would
    // still be loaded in the next, and the expected list of just address 1 would not hold.
    exec("DELETE FROM registered_drones");
    DroneStorageService writer(db, protector);
    // A readable aircraft stands beside the bad row to show that the bad row neither fails the
    // load nor keeps its neighbour out of the cache.
    ASSERT_TRUE(runTask(writer.saveDrone(drone(1, "aa", 1))).ok());
    exec("INSERT INTO registered_drones (encryption_key, manet_address, created_at) VALUES (?, ?, ?)",
         {c.stored, 6, QString("2024-01-01T10:30:00.000")});

    DroneStorageService service(db, protector);
    Status s = runTask(service.initialize());
    ASSERT_TRUE(s.ok()) << s.error()->format();
    EXPECT_EQ(addresses(service.getAllDrones()), (std::vector<uint32_t>{1}));
    ASSERT_EQ(service.unreadableDrones().size(), 1u);
    const UnreadableDrone& aside = service.unreadableDrones()[0];
    EXPECT_EQ(aside.nodeAddress.value(), 6u);
    ASSERT_TRUE(aside.reason);
    EXPECT_EQ(aside.reason->format().find("5a1f00c3"), std::string::npos);
    EXPECT_EQ(aside.reason->format().find(c.stored.toStdString()), std::string::npos);
    EXPECT_EQ(rows("SELECT * FROM registered_drones WHERE manet_address = 6").size(), 1);

    // The next pairing replaces it with the rest.
    ASSERT_TRUE(runTask(service.replaceAllWith(drone(7, "cc", 40))).ok());
    // The one row left is address 7: the replacement removed the cached aircraft 1 and also the
    // set-aside row 6, which the cache never held.
    EXPECT_EQ(rows("SELECT * FROM registered_drones").size(), 1);
  }
}

TEST_F(DroneStorageTest, UnreadableRowFailsInitializeAndLeavesCacheEmpty) {
  // The key is good hexadecimal and the date is what cannot be read. Unlike a key that cannot be
  // opened, this fails the whole load, and nothing may be left half loaded in the cache.
  exec("INSERT INTO registered_drones (encryption_key, manet_address, created_at) VALUES (?, ?, ?)",
       {QString("00ff"), 6, QString("not a date")});
  DroneStorageService service(db, protector);
  Status s = runTask(service.initialize());
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(isInternalError(s.error()));
  EXPECT_TRUE(service.getAllDrones().empty());
}

TEST_F(DroneStorageTest, ReplacingThePairedAircraftIsAllOrNothing) {
  DroneStorageService service(db, protector);
  ASSERT_TRUE(runTask(service.saveDrone(drone(1, "aa", 1))).ok());
  ASSERT_TRUE(runTask(service.saveDrone(drone(2, "bb", 2))).ok());

  // A refused insert: nothing may be lost.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON registered_drones BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The trigger refuses the new row, so any removal of the old ones in the same replacement has to
  // be rolled back with it. The cache must follow the table and still hold both aircraft.
  Status failed = runTask(service.replaceAllWith(drone(3, "cc", 3)));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(rows("SELECT * FROM registered_drones").size(), 2);
  EXPECT_EQ(addresses(service.getAllDrones()), (std::vector<uint32_t>{1, 2}));

  exec("DROP TRIGGER refuse");
  ASSERT_TRUE(runTask(service.replaceAllWith(drone(3, "cc", 3))).ok());
  SqlRows stored = rows("SELECT manet_address FROM registered_drones");
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0]["manet_address"].toLongLong(), 3);
  EXPECT_EQ(addresses(service.getAllDrones()), (std::vector<uint32_t>{3}));
}

TEST_F(DroneStorageTest, FailedWritesLeaveTheCacheUnchanged) {
  DroneStorageService service(db, protector);
  ASSERT_TRUE(runTask(service.saveDrone(drone(1, "aa", 1))).ok());
  // SQLite runs such a trigger once for each row to be deleted, so the aircraft has to be stored
  // first: deleting an absent address would touch no row and succeed. The trigger also refuses the
  // unconditional delete of clear().
  exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON registered_drones BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_FALSE(runTask(service.deleteDrone(NodeAddress(1))).ok());
  EXPECT_FALSE(runTask(service.clear()).ok());
  EXPECT_EQ(addresses(service.getAllDrones()), (std::vector<uint32_t>{1}));
}

// ---- flights and go-to targets ------------------------------------------------------

TEST_F(StorageServicesTest, CreateFlightStoresSortedIdsAndOptionalDistance) {
  FlightDbService flights(db, clock);
  struct Case {
    std::set<qint64> ids;
    std::optional<double> distance;
    QString json;
  };
  // The set turns 7 and 3 into 3 and 7, which fixes the order of the stored list. A distance of
  // 0.0 has to stay apart from no distance: the first is stored as a number, the second as null.
  const std::vector<Case> cases = {{{7, 3}, 40.0, "[3,7]"}, {{}, std::nullopt, "[]"}, {{12}, 0.0, "[12]"}};
  qint64 previous = 0;
  for (const auto& c : cases) {
    auto created = runTask(flights.createFlight(NodeAddress(0x33), c.ids, c.distance));
    ASSERT_TRUE(created.ok() && created->has_value());
    const Flight& f = **created;
    EXPECT_GT(f.id.value, previous);
    previous = f.id.value;
    EXPECT_EQ(f.loadedGeoFenceIds, std::vector<qint64>(c.ids.begin(), c.ids.end()));
    EXPECT_EQ(f.loadedGeoFenceWarningDistanceMeters, c.distance);
    EXPECT_EQ(f.startedAt, localDateTime(clock.now()));
    SqlRows stored = rows("SELECT * FROM flights WHERE id = ?", {f.id.value});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]["loaded_geo_fence_ids"].toString(), c.json);
    EXPECT_EQ(stored[0]["ended_at"], QVariant(QString("")));
    EXPECT_EQ(stored[0]["started_at"].toString(), now());
    EXPECT_EQ(isSqlNull(stored[0]["loaded_geo_fence_warning_distance_meters"]), !c.distance.has_value());
    auto back = runTask(flights.getFlightById(f.id));
    ASSERT_TRUE(back.ok() && back->has_value());
    EXPECT_EQ((*back)->loadedGeoFenceIds, f.loadedGeoFenceIds);
    EXPECT_EQ((*back)->loadedGeoFenceWarningDistanceMeters, c.distance);
  }
  auto missing = runTask(flights.getFlightById(FlightId{9999}));
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
}

TEST_F(StorageServicesTest, FinishingFlightsKeepsEndTimesAndStaysWithTheAircraft) {
  FlightDbService flights(db, clock);
  auto a1 = runTask(flights.createFlight(NodeAddress(1), {}, std::nullopt));
  auto a2 = runTask(flights.createFlight(NodeAddress(1), {}, std::nullopt));
  auto b1 = runTask(flights.createFlight(NodeAddress(2), {}, std::nullopt));
  ASSERT_TRUE(a1.ok() && a2.ok() && b1.ok());
  exec("INSERT INTO flights (manet_address, started_at, ended_at) VALUES (?, ?, ?)",
       {1, QString(""), QString("")});  // no start time: left alone

  clock.advance(Millis(1000));
  QString firstEnd = now();
  ASSERT_TRUE(runTask(flights.markFlightFinished((*a1)->id)).ok());
  clock.advance(Millis(1000));
  // Finishing a flight twice is a success, but this second call comes a second later and must not
  // move the end already stored.
  ASSERT_TRUE(runTask(flights.markFlightFinished((*a1)->id)).ok());  // already ended: unchanged
  EXPECT_EQ(rows("SELECT ended_at FROM flights WHERE id = ?", {(*a1)->id.value})[0]["ended_at"].toString(), firstEnd);

  // The clock now stands two seconds after the start. The first flight keeps its end at one
  // second, and the close of the whole aircraft gives this time to the second flight alone.
  QString secondEnd = now();
  ASSERT_TRUE(runTask(flights.markActiveFlightsFinished(NodeAddress(1))).ok());
  SqlRows all = rows("SELECT id, manet_address, started_at, ended_at FROM flights ORDER BY id");
  ASSERT_EQ(all.size(), 4);
  EXPECT_EQ(all[0]["ended_at"].toString(), firstEnd);
  EXPECT_EQ(all[1]["ended_at"].toString(), secondEnd);
  EXPECT_EQ(all[2]["ended_at"].toString(), "");  // the other aircraft's flight
  EXPECT_EQ(all[3]["ended_at"].toString(), "");  // no start time
}

// The flight tracking closes the aircraft's flights with every status that reports none.
TEST_F(StorageServicesTest, ClosingFlightsAgainWithNothingIssuedSinceAsksNothingOfSqlite) {
  FlightDbService flights(db, clock);
  ASSERT_TRUE(runTask(flights.markActiveFlightsFinished(NodeAddress(1))).ok());
  // The first close had to ask SQLite. The three that follow span 60 ms and are answered from what
  // the service remembers, so the count of issued jobs must not move.
  const uint64_t issued = db->jobsIssued();
  for (int status = 0; status < 3; ++status) {
    clock.advance(Millis(20));
    ASSERT_TRUE(runTask(flights.markActiveFlightsFinished(NodeAddress(1))).ok());
  }
  EXPECT_EQ(db->jobsIssued(), issued);
  // What SQLite would answer now is an error, and so is the answer.
  ASSERT_TRUE(runTask(appDb->close()).ok());
  EXPECT_FALSE(runTask(flights.markActiveFlightsFinished(NodeAddress(1))).ok());
}

// A full disk (the file at its page limit: the row's fence ids fill pages of their own,
// which rewriting the row needs again beside the old ones) fails the close of a flight:
// the close of the aircraft's flights that the tracking asks for with every status, 50 a
// second, and the finish of one flight replaced by another, which it asks again with
// every status until it succeeds. SQLite is asked once a second, not at every status,
// until the close succeeds, and the flight then ends when it ended, not when the disk had
// room again.
struct FailedCloseCase {
  const char* name;
  // Called anew for each status, since a task stands for one request. The aircraft's case ignores
  // the flight id and closes address 3, which must match the address the test creates its flight
  // under.
  std::function<Task<Status>(FlightDbService&, FlightId)> close;
  bool knownClosedAfter;  // a close of all the aircraft's flights that succeeded asks nothing next
};
// GoogleTest finds this by overload and prints the case's name; without it the parameter would be
// shown as raw bytes.
void PrintTo(const FailedCloseCase& c, std::ostream* os) { *os << c.name; }

class FailedCloseTest : public StorageServicesTest, public ::testing::WithParamInterface<FailedCloseCase> {};

TEST_P(FailedCloseTest, IsTriedOnceASecondUntilItEndsTheFlightWhenItEnded) {
  FlightDbService flights(db, clock);
  std::set<qint64> fences;
  // Two thousand ids of ten digits, with commas and brackets, make a list of 22001 characters, so
  // rewriting the row takes far more than the slack in one page.
  for (qint64 id = 1'000'000'000; fences.size() < 2000; ++id) fences.insert(id);
  auto created = runTask(flights.createFlight(NodeAddress(3), fences, std::nullopt));
  ASSERT_TRUE(created.ok() && *created);
  const FlightId flight = (*created)->id;
  auto close = [&] { return runTask(GetParam().close(flights, flight)); };
  // Free pages inside the file could take the rewritten row without the file growing, and the
  // close would then succeed under the limit set next.
  ASSERT_EQ(rows("PRAGMA freelist_count")[0]["freelist_count"].toLongLong(), 0);
  exec(QString("PRAGMA max_page_count = %1").arg(rows("PRAGMA page_count")[0]["page_count"].toLongLong()));

  clock.advance(Millis(1000));
  const QString endedAt = now();
  Status first = close();
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(sqliteTroubleOf(first.error()), SqliteTrouble::diskFull) << first.error()->format();
  // Counted after the first failed try. The 49 steps of 20 ms below end 980 ms after it, so they
  // must repeat the remembered disk-full error. The step after them reaches 1000 ms and adds
  // exactly one job.
  uint64_t issued = db->jobsIssued();
  for (int status = 1; status < 50; ++status) {
    clock.advance(Millis(20));
    Status again = close();
    ASSERT_FALSE(again.ok()) << status;
    EXPECT_EQ(sqliteTroubleOf(again.error()), SqliteTrouble::diskFull);
  }
  EXPECT_EQ(db->jobsIssued(), issued) << "SQLite asked again within the second";
  clock.advance(Millis(20));
  EXPECT_FALSE(close().ok());
  EXPECT_EQ(db->jobsIssued(), issued + 1) << "a second after the try: asked again";

  exec("PRAGMA max_page_count = 1000000");  // room again
  // Lifting the limit was itself a job on this database, so the count is read again. The service
  // does not notice the new room: 500 ms after its last try it still answers with the failure, and
  // at 1000 ms it asks SQLite and succeeds.
  issued = db->jobsIssued();
  clock.advance(Millis(500));
  EXPECT_FALSE(close().ok());
  EXPECT_EQ(db->jobsIssued(), issued);
  clock.advance(Millis(500));
  ASSERT_TRUE(close().ok());
  if (GetParam().knownClosedAfter) {  // closed now: the next status asks nothing, and succeeds
    issued = db->jobsIssued();
    clock.advance(Millis(20));
    EXPECT_TRUE(close().ok());
    EXPECT_EQ(db->jobsIssued(), issued);
  }
  // The successful write came two seconds after the first failed one, yet the row has to carry the
  // time of that first request.
  EXPECT_EQ(rows("SELECT ended_at FROM flights WHERE id = ?", {flight.value})[0]["ended_at"].toString().toStdString(),
            endedAt.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Closes, FailedCloseTest,
    ::testing::Values(FailedCloseCase{"TheAircraftsFlights",
                                      [](FlightDbService& f, FlightId) { return f.markActiveFlightsFinished(NodeAddress(3)); },
                                      true},
                      FailedCloseCase{"OneFlight", [](FlightDbService& f, FlightId id) { return f.markFlightFinished(id); },
                                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// Whoever opens a row of the aircraft after its flights were closed, the next close ends it.
enum class OpenedBy { theService, anotherPath, anotherProcess };
struct ReopenedFlight {
  const char* name;
  OpenedBy by;
  // May be negative, for a clock that is set back.
  Millis before;  // the clock's advance before the next close
};
void PrintTo(const ReopenedFlight& c, std::ostream* os) { *os << c.name; }

class FlightReopenedTest : public StorageServicesTest, public ::testing::WithParamInterface<ReopenedFlight> {};

TEST_P(FlightReopenedTest, TheNextCloseEndsIt) {
  FlightDbService flights(db, clock);
  ASSERT_TRUE(runTask(flights.markActiveFlightsFinished(NodeAddress(7))).ok());
  // The second close leaves the service answering from memory that this aircraft has nothing open,
  // which is the state the new row has to break through.
  ASSERT_TRUE(runTask(flights.markActiveFlightsFinished(NodeAddress(7))).ok());
  const QVariantList row = {7, isoLocalText(clock.now()), QString("")};
  const QString insert = "INSERT INTO flights (manet_address, started_at, ended_at) VALUES (?, ?, ?)";
  switch (GetParam().by) {
    case OpenedBy::theService:
      ASSERT_TRUE(runTask(flights.createFlight(NodeAddress(7), {}, std::nullopt)).ok());
      break;
    // This insert runs on the handle the service shares, so 20 ms is enough for the next close to
    // take it into account, long before a recheck is due.
    case OpenedBy::anotherPath:
      exec(insert, row);
      break;
    case OpenedBy::anotherProcess: {  // a connection of its own on the same file
      // Work on a separate connection does not pass through the service's own handle, so its cases
      // rely on the clock: either the recheck time has passed or the clock has gone backwards.
      auto other = runTask(SqliteDatabase::open(db->path()));
      ASSERT_TRUE(other.ok());
      ASSERT_TRUE(runTask(other.value()->execute(insert, row)).ok());
      ASSERT_TRUE(runTask(other.value()->close()).ok());
      break;
    }
  }
  // With the clock set back 60 seconds, the time since the last check is negative and would not
  // reach the recheck interval for over a minute, so a backward step has to count as a reason to
  // ask again. The row's start then also lies after the time of the close, and it must still be
  // ended.
  clock.advance(GetParam().before);
  ASSERT_TRUE(runTask(flights.markActiveFlightsFinished(NodeAddress(7))).ok());
  SqlRows open = rows("SELECT id FROM flights WHERE manet_address = ? AND ended_at = ?", {7, QString("")});
  EXPECT_TRUE(open.isEmpty()) << open.size() << " left open";
}

INSTANTIATE_TEST_SUITE_P(Openers, FlightReopenedTest,
                         ::testing::Values(ReopenedFlight{"TheServicesOwnStart", OpenedBy::theService, Millis(20)},
                                           ReopenedFlight{"AnotherPathOnTheDatabase", OpenedBy::anotherPath, Millis(20)},
                                           ReopenedFlight{"AnotherProcessAfterTheRecheckTime", OpenedBy::anotherProcess,
                                                          FlightDbService::kRecheckOutside},
                                           ReopenedFlight{"AnotherProcessAfterTheClockWasSetBack",
                                                          OpenedBy::anotherProcess, Millis(-60'000)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageServicesTest, GotoTargetsKeepOnePerAircraft) {
  GotoTargetDbService targets(db);
  auto none = runTask(targets.loadByNode(NodeAddress(4)));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  const GotoTargetRecord first{NodeAddress(4), 1.5, 2.5, 100.0};
  // The fractions are exact in binary, so the loaded record can be compared as a whole.
  const GotoTargetRecord second{NodeAddress(4), -33.25, 151.125, 20.5};
  const GotoTargetRecord other{NodeAddress(5), 0, 0, 0};
  ASSERT_TRUE(runTask(targets.upsert(first)).ok());
  // Stored between the two targets of address 4, so the later upsert has to find its row by
  // address and not by being the latest.
  ASSERT_TRUE(runTask(targets.upsert(other)).ok());
  ASSERT_TRUE(runTask(targets.upsert(second)).ok());
  EXPECT_EQ(rows("SELECT * FROM goto_targets WHERE manet_address = ?", {4}).size(), 1);
  auto loaded = runTask(targets.loadByNode(NodeAddress(4)));
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  EXPECT_EQ(**loaded, second);
  ASSERT_TRUE(runTask(targets.remove(NodeAddress(4))).ok());
  // Removing a target that is already gone is a success, so callers need not check for one first.
  ASSERT_TRUE(runTask(targets.remove(NodeAddress(4))).ok());
  EXPECT_FALSE(runTask(targets.loadByNode(NodeAddress(4)))->has_value());
  // Address 5 holds zeros in its position, and that is still a stored target: absence is told by
  // the missing row, not by the values.
  EXPECT_TRUE(runTask(targets.loadByNode(NodeAddress(5)))->has_value());
}

TEST_F(StorageServicesTest, ServicesReportAClosedDatabaseAsErrors) {
  ASSERT_TRUE(runTask(appDb->close()).ok());
  // The fixture's shared handle keeps the database object alive after the close, so the calls get
  // an error back. The temporary service lives until the end of the full expression, which is long
  // enough because runTask finishes the task within it.
  EXPECT_FALSE(runTask(AppConfigDbService(db, clock).getConfig()).ok());
  EXPECT_FALSE(runTask(FlightRulesDbService(db, clock).saveRules(FlightRules::defaults())).ok());
  EXPECT_FALSE(runTask(GotoTargetDbService(db).remove(NodeAddress(1))).ok());
  EXPECT_FALSE(runTask(FlightDbService(db, clock).createFlight(NodeAddress(1), {}, std::nullopt)).ok());
}

}  // namespace
