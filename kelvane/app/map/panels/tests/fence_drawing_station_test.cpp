// A fence drawn by taps on the rendered flight screen over the real station is the fence
// the pilot tapped round: the points in the order tapped, never a ring that crosses itself
// (a tap that would make one is refused, a Save of one shows the panel's notice), and
// the editor shows one hint at a time; the texts in English, Spanish and Arabic.
#include <QQuickItem>

#include "kelvane/app/map/map_area/tests/winding_fence.h"
#include "kelvane/app/map/panels/tests/map_panels_station_fixture.h"
#include "geo/src/geo_geometry.h"
#include "zelkora/types/manet/binary_data_ack_gen.h"
#include "zelkora/types/manet/binary_data_gen.h"

namespace map_panels_station {
namespace {

QPoint pointOf(mapview::ScreenPoint p) { return QPoint(int(std::lround(p.x)), int(std::lround(p.y))); }

// By a name in any script (the segments are named after their translated labels).
QQuickItem* itemNamed(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = itemNamed(child, name)) return found;
  return nullptr;
}

// Six taps clockwise round a hexagon give its corners A to F in that order (not A B F E
// D C, two lobes); it is stored so, and the rule set taken from inside it goes to the
// aircraft.
TEST_F(MapPanelsStation, SixTapsClockwiseRoundAHexagonGiveItsCornersInOrder) {
  fs.peer->setRequestHandler([](const MessageInfo& m) -> std::optional<QuelmoProtocolMessage> {
    if (m.id != BinaryData::messageId) return std::nullopt;
    return QuelmoProtocolMessage::of(BinaryDataAck::messageId, BinaryDataAck(0));
  });
  startNewFence();
  const QPoint centre(480, 420);
  std::vector<LatLng> corners;
  // Turned 11 degrees: each tap from the fourth on lies beyond the last point, as near to
  // the edge that leads to it as to the closing edge.
  for (int i = 0; i < 6; ++i) {
    const double a = (i * 60 + 11) * 3.141592653589793 / 180;
    const QPoint at = centre + QPoint(int(std::lround(150 * std::sin(a))), int(std::lround(-150 * std::cos(a))));
    corners.push_back(latLngAt(at));
    click(at);
  }
  ASSERT_TRUE(fences->editing().state().has_value());
  const std::vector<LatLng>& drawn = fences->editing().state()->polygon()->points();
  ASSERT_EQ(drawn.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(drawn[i].latitude, corners[i].latitude, 1e-9) << "corner " << char('A' + i);
    EXPECT_NEAR(drawn[i].longitude, corners[i].longitude, 1e-9) << "corner " << char('A' + i);
  }
  click("geoFenceSave");
  ASSERT_TRUE(fs.advanceUntil([this] { return fences->list().state().size() == 1 && !fences->editing().isEditing(); },
                              Millis(3000)));
  const GeoFence stored = fences->list().state()[0];
  EXPECT_FALSE(stored.crossesItself());

  std::optional<Result<std::set<int64_t>>> loaded;
  auto upload = [&]() -> Task<> {
    loaded = co_await fs.station->services().geoFenceSyncService().loadSavedFencesToDroneWithLoadedIds(
        latLngAt(centre), 30);
  };
  auto running = upload();
  ASSERT_TRUE(fs.advanceUntil([&] { return loaded.has_value(); }, Millis(10000)));
  ASSERT_TRUE(loaded->ok()) << loaded->error()->toString();
  EXPECT_EQ(**loaded, (std::set<int64_t>{stored.id()}));
}

struct TextCase {
  const char* language;
  const char* placePoints;  // the empty point list's text
  const char* addVertices;  // the drawing hint once a point is placed
  const char* wouldCross;   // a refused tap's report
  const char* crossesNotice;  // the panel's notice after a refused Save
  const char* restrictedLabel;
  const char* foreignName;  // an automatic name made in another language
};

class FenceDrawingTexts : public MapPanelsStation, public ::testing::WithParamInterface<TextCase> {
 protected:
  FenceDrawingTexts() : MapPanelsStation(FlightStationOptions().inLanguage(GetParam().language)) {}
  void SetUp() override {
    MapPanelsStation::SetUp();
    reports = fs.station->container().reporter().listen([this](const UserErrorReport& r) { shown << r.message; });
  }
  bool visible(const char* name) const {
    QQuickItem* item = fs.item(name);
    return item && item->isVisible();
  }
  QStringList shown;
  Subscription reports;
};

// One hint at a time: the point list's placement text while the polygon has no point,
// the drawing hint from the first point on.
TEST_P(FenceDrawingTexts, TheEditorShowsOneHintAtATime) {
  startNewFence();
  ASSERT_TRUE(visible("geoFenceNoPoints"));
  EXPECT_EQ(text("geoFenceNoPoints"), QString::fromUtf8(GetParam().placePoints));
  EXPECT_FALSE(visible("geoFenceHint"));
  click(QPoint(400, 400));
  ASSERT_EQ(fences->editing().state()->polygon()->points().size(), 1u);
  EXPECT_FALSE(visible("geoFenceNoPoints"));
  ASSERT_TRUE(visible("geoFenceHint"));
  QQuickItem* hint = fs.item("geoFenceHint");
  ASSERT_FALSE(hint->childItems().isEmpty());
  EXPECT_EQ(hint->childItems().front()->property("text").toString(), QString::fromUtf8(GetParam().addVertices));
}

// A tap from which every edge's split would cross the fence changes nothing and tells
// the pilot why; a fence made to cross by a drag is not saved, and the panel says why.
TEST_P(FenceDrawingTexts, AFenceThatWouldCrossItselfIsRefusedWithItsText) {
  startNewFence();
  std::vector<LatLng> winding;
  for (mapview::ScreenPoint p : maparea::windingFenceScreenPoints()) winding.push_back(latLngAt(pointOf(p)));
  fences->editing().startEdit(fences->editing().state()->copyWith({.shape = GeoFencePolygon(winding)}));
  settle();
  ASSERT_FALSE(fences->editing().state()->crossesItself());
  click(pointOf(maparea::kWindingTap));
  ASSERT_TRUE(fs.advanceUntil([this] { return !shown.isEmpty(); }, Millis(1000)));
  EXPECT_EQ(shown.front(), QString::fromUtf8(GetParam().wouldCross));
  EXPECT_EQ(fences->editing().state()->polygon()->points(), winding);

  // A square drawn by taps, then its third corner dragged across its first edge.
  fences->editing().updateShapeType(false);
  for (QPoint at : {QPoint(300, 300), QPoint(500, 300), QPoint(500, 500), QPoint(300, 500)}) click(at);
  ASSERT_EQ(fences->editing().state()->polygon()->points().size(), 4u);
  const QPoint from(500, 500);
  QTest::mousePress(window(), Qt::LeftButton, {}, from);
  for (int i = 1; i <= 10; ++i) QTest::mouseMove(window(), from + QPoint(-10 * i, -30 * i));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, from + QPoint(-100, -300));
  settle();
  ASSERT_TRUE(fences->editing().state()->crossesItself());
  click("geoFenceSave");
  fs.advanceUntil([] { return false; }, Millis(300));
  EXPECT_TRUE(fences->editing().isEditing());
  EXPECT_TRUE(fences->list().state().empty());
  ASSERT_TRUE(visible("geoFenceNotice"));
  QQuickItem* notice = fs.item("geoFenceNotice");
  bool said = false;
  for (QQuickItem* child : notice->childItems())
    said |= child->property("text").toString() == QString::fromUtf8(GetParam().crossesNotice);
  EXPECT_TRUE(said);
  // Over nothing else at the bottom of the screen: between the base-map switch and the
  // telemetry box.
  const auto rectOf = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
  for (const char* other : {"baseMapSwitch", "telemetryBoxSlot"}) {
    QQuickItem* item = fs.item(other);
    ASSERT_NE(item, nullptr) << other;
    EXPECT_FALSE(rectOf(notice).intersects(rectOf(item))) << other;
  }
}

// A fence named automatically while the station ran in another language keeps an
// automatic name here: it follows the zone type, in this language's words.
TEST_P(FenceDrawingTexts, AnAutomaticNameOfAnotherLanguageFollowsTheType) {
  const GeoFence stored =
      storedFence(GeoFence(0, 0, GetParam().foreignName, ZoneType::allowed, GeoFenceCircle(kCentre, 80), 0.4));
  fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
  settle();
  click("geoFenceRow0");
  ASSERT_TRUE(fences->editing().isEditing());
  QQuickItem* restricted =
      itemNamed(window()->contentItem(), "segment_" + QCoreApplication::translate("GeoFenceEditor", "RESTRICTED"));
  ASSERT_NE(restricted, nullptr);
  click(restricted->mapToScene(QPointF(restricted->width() / 2, restricted->height() / 2)).toPoint());
  EXPECT_EQ(fences->editing().state()->type(), ZoneType::restricted);
  EXPECT_EQ(QString::fromStdString(fences->editing().state()->name()),
            QString::fromUtf8(GetParam().restrictedLabel) + " " + QString::number(stored.id()));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, FenceDrawingTexts,
    ::testing::Values(
        TextCase{"en", "Tap the map to place points", "Tap on the map to add vertices",
                 "This point would make the geofence cross itself",
                 "The geofence's edges cross: move a point", "Restricted zone",
                 "Zona permitida 7"},
        TextCase{"es", "Toque el mapa para colocar puntos", "Toque el mapa para añadir vértices",
                 "Este punto haría que la geocerca se cruzara consigo misma",
                 "Los lados de la geocerca se cruzan: mueva un punto",
                 "Zona restringida", "منطقة مسموحة 7"},
        TextCase{"ar", "اضغط على الخريطة لوضع النقاط", "اضغط على الخريطة لإضافة رؤوس",
                 "هذه النقطة ستجعل السياج الجغرافي يتقاطع مع نفسه",
                 "أضلاع السياج الجغرافي تتقاطع: حرّك نقطة", "منطقة مقيدة",
                 "Zona permitida 7"}),
    [](const auto& info) { return std::string(info.param.language); });

}  // namespace
}  // namespace map_panels_station
