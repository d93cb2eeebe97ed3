// The map panels' texts that are made of the station's language, on the rendered flight
// screen in English, Spanish and Arabic: a new fence's automatic name and the terrain
// selection's tile counts in each language's plural form.
#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QtTest/QTest>

#include "kelvane/app/flight/screen/flight_screen.h"
#include "kelvane/app/map/panels/map_panels.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"

namespace {

using namespace std::chrono_literals;

struct LanguageCase {
  const char* language;
  const char* allowed;     // the automatic name's label of an allowed fence
  const char* restricted;  // ... of a restricted one
  const char* oneTile;     // the selection's count of one terrain tile
};

class PanelsInEachLanguage : public ::testing::TestWithParam<LanguageCase> {
 protected:
  PanelsInEachLanguage() : fs(options()) {}
  static FlightStationOptions options() {
    FlightStationOptions o;
    o.languageCode = QString::fromLatin1(GetParam().language);
    return o;
  }
  void SetUp() override {
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    fs.flight().swapViews();  // the map becomes the main view, with its panels
    ASSERT_TRUE(spinUntil([this] { return findByName(fs.screen, "mainMap") != nullptr; }, 5000));
    settle();
    fences = &fs.station->map()->geoFences;
    ASSERT_TRUE(fs.advanceUntil([this] { return fences->list().maxId() >= 0; }, Millis(500)));
  }
  void settle() { spinUntil([] { return false; }, 60); }
  void click(const char* name) {
    QQuickItem* item = fs.item(name);
    ASSERT_NE(item, nullptr) << name;
    QTest::mouseClick(fs.screen->window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    settle();
  }
  QString nameShown() const {
    QObject* field = findByName(fs.screen, "geoFenceNameField");
    return field ? field->property("text").toString() : QString();
  }

  FlightStation fs;
  GeoFenceProviders* fences = nullptr;
};

// The automatic name is "<label> <n>" with the zone type's label as the panel shows it,
// and follows the type chosen; a name the pilot gave stays.
TEST_P(PanelsInEachLanguage, ANewFenceIsNamedWithTheShownLabelOfItsZoneType) {
  std::optional<GeoFence> stored;
  auto adding = [&]() -> Task<> {
    stored = co_await fences->list().add(GeoFence(0, 0, "Field", ZoneType::allowed, GeoFenceCircle({47.0, 8.0}, 300), 0.4));
  };
  ASSERT_TRUE(spinTask(adding(), 5000));
  ASSERT_TRUE(stored.has_value());
  fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
  settle();
  click("geoFenceAdd");
  ASSERT_NE(findByName(fs.screen, "geoFenceNameField"), nullptr);
  EXPECT_EQ(nameShown(), QString::fromUtf8(GetParam().allowed) + " " + QString::number(stored->id() + 1));
  mappanels::GeoFencePanelState* panel = fs.flight().panels()->geoFence();
  const QString number = " " + QString::number(stored->id() + 1);
  panel->setRestricted(true);
  settle();
  EXPECT_EQ(nameShown(), QString::fromUtf8(GetParam().restricted) + number);  // not stored yet: keeps its number
  panel->setRestricted(false);
  settle();
  EXPECT_EQ(nameShown(), QString::fromUtf8(GetParam().allowed) + number);
  fences->editing().updateName("North field");
  panel->setRestricted(true);
  settle();
  EXPECT_EQ(nameShown(), "North field");
}

// One terrain tile is counted in the singular, in each language.
TEST_P(PanelsInEachLanguage, TheSelectionCountsOneTerrainTileInTheSingular) {
  fs.flight().togglePanel(FlightScreen::Panel::Terrain);
  settle();
  click("terrainSelectArea");
  fs.station->map()->terrain.selection().setBounds(47.0, 8.0, 47.001, 8.001);
  settle();
  const QString shown = textOfItem(fs.screen, "terrainStatusText");
  EXPECT_TRUE(shown.startsWith(QString::fromUtf8(GetParam().oneTile) + " · ")) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, PanelsInEachLanguage,
    ::testing::Values(LanguageCase{"en", "Allowed zone", "Restricted zone", "1 terrain tile"},
                      LanguageCase{"es", "Zona permitida", "Zona restringida", "1 tesela de terreno"},
                      LanguageCase{"ar", "منطقة مسموحة", "منطقة مقيدة", "مربع تضاريس واحد"}),
    [](const auto& info) { return std::string(info.param.language); });

}  // namespace
