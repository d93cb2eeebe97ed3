/*
 * Checks the rules that turn a list of fences into the shapes the map paints. Flight inputs pass
 * first through loadedFenceState and effectiveWarningDistanceMeters; their results, with the id of
 * the edited fence, then go to the builders of fills, warning bands and hatch lines. The edited
 * fence takes a path of its own through editedFencePolygons and fenceDrawing, which adds outlines,
 * handles and labels to suit the drawing mode. Colours and counts are compared exactly, positions
 * mostly within a small tolerance.
 */
#include "kelvane/app/map/map_state/fence_geometry/fence_layer_rules.h"

#include <cmath>

#include <gtest/gtest.h>

#include "geo/src/geo_geometry.h"

using namespace fencelayers;

namespace {

constexpr LatLng kAt{47.0, 8.0};

// The half-side of 0.001° is about 111 m north-south but 76 m east-west at 47° N. The smaller
// figure decides whether a warning band leaves a hole, and the distances of 25, 30 and 50 m used
// below all do.
GeoFence square(int64_t id, ZoneType type, double opacity = 0.4) {
  const double d = 0.001;
  return GeoFence(id, id, "f", type,
                  GeoFencePolygon({{kAt.latitude - d, kAt.longitude - d}, {kAt.latitude - d, kAt.longitude + d},
                                   {kAt.latitude + d, kAt.longitude + d}, {kAt.latitude + d, kAt.longitude - d}}),
                  opacity);
}

GeoFence circle(int64_t id, ZoneType type, double radius) {
  return GeoFence(id, id, "c", type, GeoFenceCircle(kAt, radius), 0.4);
}

GeoFence polygonOf(int64_t id, std::vector<LatLng> points) {
  return GeoFence(id, id, "p", ZoneType::allowed, GeoFencePolygon(std::move(points)), 0.4);
}

// The flight's own distance of 25 m differs from the general 50 m, so a result tells which of the
// two was used. Passing nullopt gives a load that carries no distance.
FenceApplyInputs flying(std::vector<int64_t> loaded, std::optional<double> loadedDistance = 25) {
  return {true, true, true, FlightFenceLoad{std::move(loaded), loadedDistance}, 50};
}

}  // namespace

// Breaks one condition at a time, so each refusal has a single cause. The flight's 25 m needs a
// loaded fence and a loaded distance as well: with no ids, or with nullopt, the rules still apply
// but the distance falls back to 50.
TEST(FenceApplies, OnlyWhileEnabledOnlineArmedWithAnActiveFlight) {
  struct Case {
    const char* what;
    FenceApplyInputs in;
    bool applies;
    double distance;
  };
  FenceApplyInputs off = flying({2, 5});
  off.geofenceEnabled = false;
  FenceApplyInputs offline = flying({2, 5});
  offline.online = false;
  FenceApplyInputs disarmed = flying({2, 5});
  disarmed.armed = false;
  FenceApplyInputs noFlight = flying({2, 5});
  noFlight.activeFlight.reset();
  const Case cases[] = {
      {"geo-fencing off", off, false, 50},
      {"offline", offline, false, 50},
      {"disarmed", disarmed, false, 50},
      {"no active flight", noFlight, false, 50},
      {"flying with fences 2 and 5", flying({2, 5}), true, 25},
      {"flying without loaded fences", flying({}), true, 50},
      {"flying, no loaded distance", flying({2}, std::nullopt), true, 50},
  };
  for (const Case& c : cases) {
    const LoadedFenceState s = loadedFenceState(c.in);
    EXPECT_EQ(s.applies, c.applies) << c.what;
    EXPECT_EQ(effectiveWarningDistanceMeters(c.in), c.distance) << c.what;
    if (!c.applies) {
      // Three of the refused cases still carry a flight with fences 2 and 5, so empty ids here
      // mean that the load is dropped, not just marked as not applying.
      EXPECT_TRUE(s.loadedIds.empty()) << c.what;
    }
  }
  // The ids form a set: a fence listed twice counts once, and the order in which the flight named
  // them is lost.
  EXPECT_EQ(loadedFenceState(flying({5, 2, 5})).loadedIds, (std::set<int64_t>{2, 5}));
}

TEST(SavedFenceLayers, UnloadedFencesAreGreyWithoutBandsAndTheEditedOneIsLeftOut) {
  const std::vector<GeoFence> fences{square(2, ZoneType::allowed), square(3, ZoneType::allowed),
                                     square(5, ZoneType::allowed), square(9, ZoneType::restricted)};
  struct Case {
    const char* what;
    FenceApplyInputs in;
    // Id left out of the saved layers, as the fence being edited has its own layer. Id 0 of a new
    // fence matches no saved fence here, so that case keeps all three.
    std::optional<int64_t> edited;
    std::vector<uint32_t> fills;  // of the allowed layer, in list order
    size_t bands;
  };
  const uint32_t green = zoneColor(ZoneType::allowed, 0.4);
  const uint32_t grey = withOpacity(kGrey, 0.6);
  FenceApplyInputs rulesOff = flying({2, 5});
  rulesOff.geofenceEnabled = false;
  const Case cases[] = {
      {"rules off", rulesOff, std::nullopt, {green, green, green}, 3},
      {"loaded 2 and 5", flying({2, 5}), std::nullopt, {green, grey, green}, 2},
      {"loaded none", flying({}), std::nullopt, {grey, grey, grey}, 0},
      {"editing 3", rulesOff, 3, {green, green}, 2},
      {"editing a new fence", rulesOff, 0, {green, green, green}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadedFenceState loaded = loadedFenceState(c.in);
    const auto polygons = savedFencePolygons(fences, c.edited, loaded, ZoneType::allowed);
    ASSERT_EQ(polygons.size(), c.fills.size());
    for (size_t i = 0; i < polygons.size(); ++i) {
      EXPECT_EQ(polygons[i].fillArgb, c.fills[i]);
      EXPECT_EQ(polygons[i].borderArgb, c.fills[i] == grey ? 0xCCFFFFFFu : zoneBorderColor(ZoneType::allowed));
      EXPECT_EQ(polygons[i].borderWidthPx, 1.5);
    }
    // The distance follows the case: 25 m with fences 2 and 5 loaded, 50 m in the others. Both fit
    // inside the squares, so a missing band comes from the fence being unloaded or edited, not
    // from its size.
    const double d = effectiveWarningDistanceMeters(c.in);
    EXPECT_EQ(warningBandPolygons(fences, c.edited, loaded, ZoneType::allowed, d).size(), c.bands);
    EXPECT_EQ(warningHatchLines(fences, c.edited, loaded, ZoneType::allowed, d).empty(), c.bands == 0);
  }
  EXPECT_EQ(savedFencePolygons(fences, std::nullopt, {}, ZoneType::restricted).size(), 1u);
}

TEST(WarningLayers, NothingAtZeroDistanceOrWithoutGeometryAndHolesWhereTheBandHasOne) {
  // The four fences differ in what a band can do: room for a hole, too few points, no radius, and
  // smaller than the band. At 30 m the square keeps a hole about 46 m from centre to side (76 -
  // 30), the 20 m circle none.
  const std::vector<GeoFence> fences{square(1, ZoneType::allowed), polygonOf(2, {{47, 8}, {47.001, 8}}),
                                     circle(3, ZoneType::allowed, 0), circle(4, ZoneType::allowed, 20)};
  EXPECT_TRUE(warningBandPolygons(fences, std::nullopt, {}, ZoneType::allowed, 0).empty());
  EXPECT_TRUE(warningHatchLines(fences, std::nullopt, {}, ZoneType::allowed, 0).empty());
  const auto bands = warningBandPolygons(fences, std::nullopt, {}, ZoneType::allowed, 30);
  ASSERT_EQ(bands.size(), 2u);                // the square and the 20 m circle
  EXPECT_EQ(bands[0].holes.size(), 1u);       // the square's inner ring
  EXPECT_EQ(bands[1].holes.size(), 0u);       // the band covers the whole small circle
  EXPECT_EQ(bands[1].points.size(), 72u);
  EXPECT_EQ(bands[0].fillArgb, withOpacity(kGrey, 0.28));
  EXPECT_EQ(bands[0].borderArgb, withOpacity(0xFFFFFFFF, 0.65));
  // The circle fence itself is drawn with 36 points; a fence of two points is empty.
  const auto saved = savedFencePolygons(fences, std::nullopt, {}, ZoneType::allowed);
  // The fill layer keeps an entry for a fence without points, so positions match the list. The
  // bands above skip such fences, which is why bands[1] belongs to the fourth fence.
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_TRUE(saved[1].points.empty());
  EXPECT_EQ(saved[3].points.size(), 36u);
}

TEST(EditedFenceLayer, ShowsOnlyAFenceWithGeometryWithAWhiteBorder) {
  EXPECT_TRUE(editedFencePolygons(std::nullopt).empty());
  EXPECT_TRUE(editedFencePolygons(polygonOf(0, {{47, 8}, {47.001, 8}})).empty());
  EXPECT_TRUE(editedFencePolygons(circle(0, ZoneType::restricted, 0)).empty());
  const auto edited = editedFencePolygons(square(0, ZoneType::restricted, 0.0));
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(edited[0].fillArgb, 0x00FF0000u);  // unfilled at opacity 0, border still shown
  EXPECT_EQ(edited[0].borderArgb, 0xFFFFFFFFu);
  EXPECT_EQ(edited[0].borderWidthPx, 2.0);
}

// Two points give one label, because the closing edge would run back over the same edge; from
// three points on it is labelled too, so labels equal points. The outline has two parts because
// the closing edge is a separate, fainter line.
TEST(FenceDrawing, PolygonAidsGrowWithItsPoints) {
  struct Case {
    size_t points, outlines, labels;
  };
  const std::vector<LatLng> all{{47, 8}, {47, 8.01}, {47.01, 8.01}, {47.01, 8}};
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{2, 2, 1}, Case{3, 2, 3}, Case{4, 2, 4}}) {
    SCOPED_TRACE(c.points);
    const FenceDrawing d = fenceDrawing(polygonOf(0, {all.begin(), all.begin() + long(c.points)}),
                                        DrawingMode::drawingPolygon, std::nullopt);
    EXPECT_EQ(d.outline.size(), c.outlines);
    EXPECT_EQ(d.edgeLabels.size(), c.labels);
    ASSERT_EQ(d.vertexHandles.size(), c.points);
    for (size_t i = 0; i < c.points; ++i) EXPECT_EQ(d.vertexHandles[i].label, std::to_string(i + 1));
  }
  const FenceDrawing d = fenceDrawing(polygonOf(0, all), DrawingMode::drawingPolygon, std::nullopt);
  EXPECT_EQ(d.outline[0].colorArgb, zoneBorderColor(ZoneType::allowed));
  EXPECT_EQ(d.outline[1].colorArgb, withOpacity(zoneBorderColor(ZoneType::allowed), 0.4));
  EXPECT_EQ(d.outline[1].points, (std::vector<LatLng>{all.back(), all.front()}));
  EXPECT_EQ(d.vertexHandles[0].fillArgb, zoneColor(ZoneType::allowed, 0.95));
  // Idle: nothing of the drawing.
  const FenceDrawing idle = fenceDrawing(polygonOf(0, all), DrawingMode::idle, std::nullopt);
  EXPECT_TRUE(idle.outline.empty() && idle.vertexHandles.empty() && idle.edgeLabels.empty());
}

TEST(FenceDrawing, CircleShowsThePendingCentreThenItsHandlesLineAndLabel) {
  const FenceDrawing pending = fenceDrawing(circle(0, ZoneType::restricted, 0), DrawingMode::drawingCircle, kAt);
  ASSERT_EQ(pending.pendingCenter.size(), 1u);
  EXPECT_EQ(pending.pendingCenter[0].label, "C");
  EXPECT_EQ(pending.pendingCenter[0].fillArgb, zoneColor(ZoneType::restricted, 0.95));
  EXPECT_TRUE(pending.circleHandles.empty() && pending.radiusLine.empty() && pending.radiusLabel.empty());

  const FenceDrawing drawn = fenceDrawing(circle(0, ZoneType::restricted, 999.6), DrawingMode::drawingCircle,
                                          std::nullopt);
  EXPECT_TRUE(drawn.pendingCenter.empty());
  ASSERT_EQ(drawn.circleHandles.size(), 2u);
  EXPECT_EQ(drawn.circleHandles[0].label, "C");
  EXPECT_EQ(drawn.circleHandles[1].label, "R");
  // The handle sits at the exact radius and rounding touches the label alone. As 999.6 is below
  // 1000 before rounding, the label stays in metres and reads 1000 m.
  EXPECT_NEAR(GeoGeometry::haversineDistanceMeters(kAt, drawn.circleHandles[1].at), 999.6, 1e-6);
  EXPECT_GT(drawn.circleHandles[1].at.longitude, kAt.longitude);  // due east
  ASSERT_EQ(drawn.radiusLine.size(), 1u);
  EXPECT_EQ(drawn.radiusLine[0].style.kind, mapview::LineStyle::Kind::dashed);
  ASSERT_EQ(drawn.radiusLabel.size(), 1u);
  EXPECT_EQ(drawn.radiusLabel[0].text, "r = 1000 m");
  // No fence edited: the pending centre is in the allowed colour.
  EXPECT_EQ(fenceDrawing(std::nullopt, DrawingMode::drawingCircle, kAt).pendingCenter[0].fillArgb,
            zoneColor(ZoneType::allowed, 0.95));
}

// The edge and radius labels of a fence across ±180° sit on its edges there, at the
// middle of each, not half a world away at 0°.
TEST(FenceDrawing, LabelsOfAFenceAcrossTheLineSitOnItsEdges) {
  // The corners run south-west, south-east, north-east, north-west, so edges 0 and 2 span 0.02° of
  // longitude (2.13 km at 16.8° S) and edges 1 and 3 span 0.01° of latitude (1.11 km).
  const std::vector<LatLng> box{{-16.80, 179.99}, {-16.80, -179.99}, {-16.79, -179.99}, {-16.79, 179.99}};
  const FenceDrawing d = fenceDrawing(polygonOf(0, box), DrawingMode::drawingPolygon, std::nullopt);
  ASSERT_EQ(d.edgeLabels.size(), 4u);
  const LatLng middles[] = {{-16.80, 180}, {-16.795, -179.99}, {-16.79, 180}, {-16.795, 179.99}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(d.edgeLabels[i].at.latitude, middles[i].latitude, 1e-9);
    // Compared as a difference round the circle: a middle on the line may come out as 180 or -180,
    // and plain subtraction could then give 360.
    EXPECT_NEAR(GeoGeometry::longitudeDeltaDeg(middles[i].longitude, d.edgeLabels[i].at.longitude), 0, 1e-9);
    EXPECT_EQ(d.edgeLabels[i].text, i % 2 == 0 ? "2.13 km" : "1.11 km");
  }

  const GeoFence across(0, 0, "c", ZoneType::allowed, GeoFenceCircle({-16.8, 179.9995}, 200), 0.4);
  const FenceDrawing c = fenceDrawing(across, DrawingMode::drawingCircle, std::nullopt);
  ASSERT_EQ(c.radiusLabel.size(), 1u);
  // Halfway to the radius handle, 100 m east of the centre: just across the line.
  EXPECT_NEAR(c.radiusLabel[0].at.latitude, -16.8, 1e-6);
  EXPECT_NEAR(GeoGeometry::longitudeDeltaDeg(179.9995, c.radiusLabel[0].at.longitude),
              100 / (kEarthRadiusMeters * kDegToRad * std::cos(16.8 * kDegToRad)), 1e-6);
}

TEST(FenceDistanceText, MetresBelowAKilometreElseKilometres) {
  // The unit is chosen from the unrounded distance: 999.6 is below 1000, so it is rounded within
  // metres to 1000 m, while 1000 itself switches to kilometres with two decimals.
  const std::pair<double, const char*> cases[] = {
      {0, "0 m"}, {849.4, "849 m"}, {999.6, "1000 m"}, {1000, "1.00 km"}, {1500, "1.50 km"}};
  for (const auto& [meters, text] : cases) EXPECT_EQ(fenceDistanceText(meters), text) << meters;
}
