// The flight controller over a real drone controller, transport and flights table: the
// aircraft-side peer on 127.0.0.1 answers the arm and reports the flight.
#include <gtest/gtest.h>

#include "kelvane/storage/app_database.h"
#include "kelvane/flight/flight_controller.h"
#include "kelvane/storage/services/flight_db_service.h"
#include "testkit/drone/loopback_link.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/system_command_gen.h"

using namespace loopback;

namespace {

std::shared_ptr<SqliteDatabase> flightsDatabase(LoopbackLink& l) {
  auto db = l.run(SqliteDatabase::open(":memory:"));
  if (!db || !db->ok()) return nullptr;
  auto script = AppDatabase::loadAssetScript("002-flights.sql");
  if (!script.ok()) return nullptr;
  for (const QString& statement : AppDatabase::splitStatements(*script)) {
    auto done = l.run((**db)->execute(statement));
    if (!done || !done->ok()) return nullptr;
  }
  return **db;
}

QString endedAt(LoopbackLink& l, SqliteDatabase& db, qint64 id) {
  auto rows = l.run(db.query("SELECT ended_at FROM flights WHERE id = ?", {id}));
  if (!rows || !rows->ok() || (*rows)->isEmpty()) return "<no row>";
  return (*rows)->front().value("ended_at").toString();
}

}  // namespace

TEST(FlightLoopbackTest, ArmingStartsARecordedFlightThatTheAircraftsReportsOpenAndClose) {
  LoopbackLink l;
  auto db = flightsDatabase(l);
  ASSERT_TRUE(db);
  FlightController fc(*l.controller, std::make_shared<FlightDbService>(db, l.clock));
  std::optional<int32_t> armedWith;
  l.peer->setRequestHandler([&](const MessageInfo& m) -> std::optional<QuelmoProtocolMessage> {
    auto command = SystemCommand::deserialize(m.payload.view());
    if (m.id != SystemCommand::messageId || !command.ok()) return std::nullopt;
    if (command.message->cmd == SystemCommandType::arm_disarm && command.message->param0 == 1) {
      armedWith = command.message->param1;
    }
    return message(Ack(0, ""));
  });

  auto started = l.run(fc.startFlight({4, 2}, 30.0));
  ASSERT_TRUE(started.has_value());
  ASSERT_TRUE(started->ok());
  ASSERT_TRUE(armedWith.has_value());
  EXPECT_EQ(fc.pendingFlightId(), FlightId{*armedWith});

  VehicleStatus status;
  status.flight_id = *armedWith;
  l.peer->sendData(message(status));
  ASSERT_TRUE(waitFor([&] { return fc.activeFlight().value().has_value(); }));
  const Flight& flight = *fc.activeFlight().value();
  EXPECT_EQ(flight.id, FlightId{*armedWith});
  EXPECT_EQ(flight.loadedGeoFenceIds, (std::vector<qint64>{2, 4}));
  EXPECT_EQ(flight.loadedGeoFenceWarningDistanceMeters, 30.0);
  EXPECT_EQ(endedAt(l, *db, *armedWith), "");

  status.flight_id = 0;  // disarmed: the aircraft reports no flight
  l.peer->sendData(message(status));
  ASSERT_TRUE(waitFor([&] { return !fc.activeFlight().value().has_value(); }));
  ASSERT_TRUE(waitFor([&] { return endedAt(l, *db, *armedWith) != ""; }));
  fc.dispose();
}

// Statuses without a flight come many times a second: once the aircraft's rows are
// closed they ask nothing of the database, and a row of the aircraft opened by another
// path meanwhile is closed by the next one.
TEST(FlightLoopbackTest, ARowOpenedElsewhereIsClosedByTheNextStatusWithoutAFlight) {
  LoopbackLink l;
  auto db = flightsDatabase(l);
  ASSERT_TRUE(db);
  FlightController fc(*l.controller, std::make_shared<FlightDbService>(db, l.clock));
  VehicleStatus status;
  status.flight_id = 0;
  const uint64_t before = db->jobsIssued();
  l.peer->sendData(message(status));
  ASSERT_TRUE(waitFor([&] { return db->jobsIssued() > before; }));
  l.settle();
  const uint64_t closed = db->jobsIssued();
  for (int i = 0; i < 3; ++i) {
    l.peer->sendData(message(status));
    l.settle();
  }
  EXPECT_EQ(db->jobsIssued(), closed);  // nothing to close, nothing asked of the database

  auto inserted = l.run(db->insert("INSERT INTO flights (manet_address, started_at, ended_at) VALUES (?, ?, ?)",
                                   {qint64(l.controller->nodeAddress().value()), QString("2026-01-02T03:04:05.000"),
                                    QString("")}));
  ASSERT_TRUE(inserted && inserted->ok());
  const qint64 id = **inserted;
  l.peer->sendData(message(status));
  EXPECT_TRUE(waitFor([&] { return endedAt(l, *db, id) != ""; }));
  fc.dispose();
}
