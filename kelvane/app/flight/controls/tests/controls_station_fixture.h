#pragma once
// The flight controls' tests over the real station: FlightStation with an aircraft peer
// that acknowledges every command and upload and keeps what it was asked for, and the
// pilot's reports as they are shown.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "testkit/station/flight_station.h"
#include "kelvane/geofence/geo_fence.h"
#include "kelvane/geofence/geo_fence_db_service.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/binary_data_ack_gen.h"
#include "zelkora/types/manet/binary_data_gen.h"
#include "zelkora/types/manet/start_tracking_gen.h"
#include "zelkora/types/manet/system_command_gen.h"
#include "zelkora/types/manet/vehicle_position_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

class FlightControlsOnTheStation : public ::testing::Test {
 protected:
  explicit FlightControlsOnTheStation(FlightStationOptions options = {}) : fs(std::move(options)) {}
  void SetUp() override {
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    // The aircraft acknowledges every command and every block of an upload, and the
    // order of what it was asked for is kept.
    reports = fs.station->container().reporter().listen([this](const UserErrorReport& r) { shown.push_back(r.message); });
    if (!fs.peer) return;
    fs.peer->setRequestHandler([this](const MessageInfo& m) -> std::optional<QuelmoProtocolMessage> {
      if (m.id != SystemCommand::messageId && m.id != BinaryData::messageId && m.id != StartTracking::messageId) {
        return std::nullopt;  // the device description is not what these tests are about
      }
      asked.push_back(m);
      if (m.id == BinaryData::messageId) return QuelmoProtocolMessage::of(BinaryDataAck::messageId, BinaryDataAck(0));
      return QuelmoProtocolMessage::of(Ack::messageId, refuseCommands ? Ack(1, "refused") : Ack(0, ""));
    });
  }

  QQuickWindow* window() const { return fs.window->window(); }
  QPoint centreOf(const char* name) {
    QQuickItem* item = fs.item(name);
    EXPECT_NE(item, nullptr) << name;
    if (!item) return {};
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }
  std::vector<SystemCommand> commands() const {
    std::vector<SystemCommand> out;
    for (const MessageInfo& m : asked) {
      if (m.id != SystemCommand::messageId) continue;
      auto c = SystemCommand::deserialize(m.payload.view());
      if (c.ok()) out.push_back(*c.message);
    }
    return out;
  }
  bool armAsked() const {
    for (const SystemCommand& c : commands()) {
      if (c.cmd == SystemCommandType::arm_disarm && c.param0 == 1) return true;
    }
    return false;
  }
  std::vector<StartTracking> trackings() const {
    std::vector<StartTracking> out;
    for (const MessageInfo& m : asked) {
      if (m.id != StartTracking::messageId) continue;
      auto t = StartTracking::deserialize(m.payload.view());
      if (t.ok()) out.push_back(*t.message);
    }
    return out;
  }
  void setFlightRules(bool enableGeofence) {
    FlightRules rules = fs.station->container().flightRulesProvider().value();
    rules.enableGeofence = enableGeofence;
    auto saving = fs.station->container().flightRulesNotifierProvider().notifier().updateRules(rules);
    ASSERT_TRUE(fs.advanceUntil([&] { return fs.station->container().flightRulesProvider().value().enableGeofence == enableGeofence; }));
  }
  void sendPosition() {
    VehiclePosition p;
    p.lat = 515000000;
    p.lon = 100000;
    p.alt_el = 150000;
    p.alt_gnd = kUnavailable;
    fs.sendFromAircraft(QuelmoProtocolMessage::of(VehiclePosition::messageId, p));
    ASSERT_TRUE(fs.advanceUntil([&] { return fs.station->aircraft()->vehiclePositionDataProvider().hasData(); }));
  }
  void storeAllowedFence() {
    auto stored = std::make_shared<std::optional<bool>>();
    auto run = [](GeoFenceDbService* db, std::shared_ptr<std::optional<bool>> out) -> Task<> {
      auto saved = co_await db->upsert(
          GeoFence(0, 0, "Field", ZoneType::allowed, GeoFenceCircle(LatLng{51.5, 0.01}, 2000), 0.3));
      *out = saved.ok();
    };
    run(&fs.station->services().geoFenceDbService(), stored);
    ASSERT_TRUE(fs.advanceUntil([&] { return stored->has_value(); }));
    ASSERT_TRUE(**stored);
  }
  // Touch moves reach the window's items with its next frame (Qt Quick compresses them
  // until then): the event loop runs until the sticks show what is expected.
  static bool deliver(const std::function<bool()>& done) { return pumpEventsUntil(done, 2000); }
  void enableVirtualGamepad() {
    ControlsMappingNotifierProvider& mapping = fs.station->container().controlsMappingNotifierProvider();
    ControlsMapping m = mapping.value();
    m.virtualGamepadEnabled = true;
    auto saving = mapping.notifier().updateMapping(m);
    ASSERT_TRUE(fs.advanceUntil([&] { return fs.flight().virtualGamepad(); }));
    ASSERT_TRUE(fs.window->settle());
  }
  const DroneControlState& sticks() { return fs.station->services().manualControlActor().state(); }

  FlightStation fs;
  bool refuseCommands = false;  // the aircraft answers every command with an error
  std::vector<MessageInfo> asked;
  std::vector<QString> shown;
  Subscription reports;
};
