// A fence row that cannot be read, as the pilot meets it on the rendered flight screen in
// English, Spanish and Arabic: it is a row of the list of its own with the Remove button
// and nothing else, and once removed what goes to the aircraft reads whole again.
#include <QQuickItem>

#include "kelvane/app/map/panels/tests/map_panels_station_fixture.h"
#include "testkit/station/service_manager_harness.h"

namespace map_panels_station {
namespace {

struct UnreadableCase {
  const char* language;
  const char* label;  // the row's second line before the fence id
  bool mirrored;
  const char* report;  // what the snack bar says of it
};

class UnreadableFenceRow : public MapPanelsStation, public ::testing::WithParamInterface<UnreadableCase> {
 protected:
  UnreadableFenceRow() : MapPanelsStation(options()) {}
  // The rows are stored and one broken before the list's first load.
  FlightStationOptions options() {
    FlightStationOptions o = FlightStationOptions().inLanguage(GetParam().language);
    o.loaded = [this](LoadedWindow&) {
      ServiceManager& s = fs.station->services();
      auto kept = smtest::spun(s.geoFenceDbService().upsert(
          GeoFence(0, 0, "Kept", ZoneType::allowed, GeoFenceCircle(kCentre, 40), 0.4)));
      auto broken = smtest::spun(s.geoFenceDbService().upsert(
          GeoFence(0, 0, "Broken", ZoneType::restricted, GeoFenceCircle(kCentre, 80), 0.4)));
      ASSERT_TRUE(kept.ok() && broken.ok());
      brokenId = broken->id();
      ASSERT_TRUE(smtest::spun(s.appDatabase().database()->execute(
                                   QString("UPDATE polygons SET source = X'00FF7B' WHERE id = %1")
                                       .arg(broken->polygonId())))
                      .ok());
    };
    return o;
  }
  bool uploadReads() {
    return smtest::spun(fs.station->services().geoFenceDbService().loadWithinRadius(kCentre)).ok();
  }

  int64_t brokenId = 0;
};

TEST_P(UnreadableFenceRow, IsListedWithOnlyRemoveAndRemovingItLetsTheUploadThrough) {
  ASSERT_TRUE(fs.advanceUntil([this] { return !fences->list().state().unreadable.empty(); }, Millis(2000)));
  // How many could not be read, not that the fences failed to load: the other is listed.
  auto* bar = qobject_cast<QQuickItem*>(findByName(window()->contentItem(), "snackBarText"));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(fs.advanceUntil([&] { return bar->property("text").toString() == QString::fromUtf8(GetParam().report); },
                              Millis(1000)))
      << bar->property("text").toString().toStdString();
  ASSERT_FALSE(uploadReads());
  fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
  settle();

  ASSERT_NE(fs.item("geoFenceRow1"), nullptr);
  EXPECT_EQ(text("geoFenceRowKind1"), QString::fromUtf8(GetParam().label) + " " + QString::number(brokenId));
  EXPECT_FALSE(fs.item("geoFenceShow1")->isVisible());
  EXPECT_TRUE(fs.item("geoFenceShow0")->isVisible());
  // Its Remove sits where a readable row's does: at the row's end, the left in Arabic.
  const QPoint remove = centreOf("geoFenceRemove1");
  const QPoint row = centreOf("geoFenceRow1");
  EXPECT_EQ(remove.x() < row.x(), GetParam().mirrored);
  EXPECT_EQ(std::abs(remove.x() - centreOf("geoFenceRemove0").x()), 0);

  // A tap on the row opens nothing: there is nothing to edit.
  click(row);
  EXPECT_FALSE(fences->editing().state().has_value());
  ASSERT_NE(fs.item("geoFenceRemove1"), nullptr);

  click("geoFenceRemove1");
  ASSERT_TRUE(fs.advanceUntil([this] { return uploadReads(); }, Millis(2000)));
  ASSERT_TRUE(fs.advanceUntil([this] { return fences->list().state().unreadable.empty(); }, Millis(2000)));
  settle();
  ASSERT_EQ(fences->list().state().size(), 1u);
  EXPECT_EQ(fences->list().state()[0].name(), "Kept");
  EXPECT_EQ(fs.item("geoFenceRow1"), nullptr);
  EXPECT_NE(fs.item("geoFenceRow0"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, UnreadableFenceRow,
                         ::testing::Values(
                             UnreadableCase{"en", "Unreadable geofence", false, "1 geofence could not be read"},
                             UnreadableCase{"es", "Geocerca ilegible", false, "No se pudo leer 1 geocerca"},
                             UnreadableCase{"ar", "سياج جغرافي غير مقروء", true, "تعذّرت قراءة سياج جغرافي واحد"}),
                         [](const auto& info) { return std::string(info.param.language); });

}  // namespace
}  // namespace map_panels_station
