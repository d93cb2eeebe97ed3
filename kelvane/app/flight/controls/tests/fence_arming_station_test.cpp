// Arming with geo-fencing on, over the real station and its stored rows, pressed on the
// rendered ARM button: a restricted zone the map draws round the aircraft is never left
// out of what the aircraft is given, whatever its stored row lacks. A restricted circle
// whose stored ring is missing is found by its centre and radius; a restricted row that
// cannot be read, and has no ring to place it by, refuses the arming.
#include "kelvane/app/flight/controls/tests/controls_station_fixture.h"

#include "testkit/station/service_manager_harness.h"

namespace {

struct BrokenRestrictedRow {
  const char* name;
  const char* sql;         // %1 the restricted row's polygon id
  const char* reasonStart;  // the refusal's text after the headline, %1 the fence id
};

class ArmingOverAStoredRestrictedRow : public FlightControlsOnTheStation,
                                       public ::testing::WithParamInterface<BrokenRestrictedRow> {};

TEST_P(ArmingOverAStoredRestrictedRow, IsRefused) {
  setFlightRules(true);
  sendPosition();
  storeAllowedFence();  // round the aircraft
  ServiceManager& s = fs.station->services();
  auto restricted = smtest::spun(s.geoFenceDbService().upsert(
      GeoFence(0, 0, "Tower", ZoneType::restricted, GeoFenceCircle(LatLng{51.5, 0.01}, 300), 0.4)));
  ASSERT_TRUE(restricted.ok());
  const QString sql = QString::fromUtf8(GetParam().sql).arg(restricted->polygonId());
  ASSERT_TRUE(smtest::spun(s.appDatabase().database()->execute(sql)).ok()) << sql.toStdString();

  QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("armButton"));
  ASSERT_TRUE(fs.advanceUntil([&] { return !shown.empty(); })) << "armed: " << armAsked();
  const QString reason = QString::fromUtf8(GetParam().reasonStart).replace("%1", QString::number(restricted->id()));
  EXPECT_TRUE(shown.front().startsWith("Failed to load geofences before arming. Reason: " + reason))
      << shown.front().toStdString();
  fs.advanceUntil([] { return false; }, Millis(500));
  EXPECT_FALSE(armAsked());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ArmingOverAStoredRestrictedRow,
    ::testing::Values(
        BrokenRestrictedRow{"CircleWithoutItsRing",
                            "UPDATE polygons SET source = json_set(source, '$.coords', json('[[]]')) WHERE id = %1",
                            "flight inside restricted area is not possible"},
        BrokenRestrictedRow{"UnreadableWithoutARing",
                            "UPDATE polygons SET source = '{\"properties\":[],\"coords\":[[]]}' WHERE id = %1",
                            "Geo-fence %1 \"Tower\" cannot be read"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
