// The map's decisions: gestures, tap dispatch, sector pick, GoTo steps, the circle and
// polygon tools, the corner drags, the layers present, and the overlays' texts and
// distances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geo/src/geo_geometry.h"
#include "kelvane/app/map/map_area/map_overlays.h"
#include "kelvane/app/map/map_area/map_view_rules.h"
#include "kelvane/app/map/map_area/tests/winding_fence.h"

using namespace maparea;

namespace {

using G = MapCanvas::Gestures;
const G kFree = G(MapCanvas::Drag | MapCanvas::PinchMove | MapCanvas::PinchZoom | MapCanvas::DoubleTapZoom |
                  MapCanvas::DoubleTapDragZoom | MapCanvas::ScrollWheelZoom);
const G kZoomOnly = G(MapCanvas::PinchZoom | MapCanvas::ScrollWheelZoom);

TEST(MapGestures, FollowsTheRulesInOrder) {
  const struct {
    bool interactive, dragging, followDrone, online, position;
    G expected;
  } rows[] = {
      {false, false, true, true, true, MapCanvas::NoGesture},   // the inset map
      {false, false, false, false, false, MapCanvas::NoGesture},
      {true, true, false, false, false, MapCanvas::NoGesture},  // a handle is dragged
      {true, true, true, true, true, MapCanvas::NoGesture},
      {true, false, true, true, true, kZoomOnly},               // following an online aircraft
      {true, false, true, false, true, kFree},                  // offline (or unknown): free
      {true, false, true, true, false, kFree},                  // no position
      {true, false, false, true, true, kFree},                  // following off
  };
  for (const auto& r : rows) {
    EXPECT_EQ(mapInteractionFlags(r.interactive, r.dragging, followingOnlineAircraft(r.followDrone, r.online, r.position)),
              r.expected)
        << r.interactive << r.dragging << r.followDrone << r.online << r.position;
  }
}

TEST(MapTapDispatch, TheFirstRuleThatAppliesWins) {
  using D = GeoFenceDrawing;
  const struct {
    bool panel;
    D drawing;
    bool selection, gotoMode;
    MapTapAction expected;
  } rows[] = {
      {true, D::polygon, true, true, MapTapAction::geoFence},
      {true, D::circle, false, false, MapTapAction::geoFence},
      {true, D::idle, true, true, MapTapAction::terrainCorner},  // idle drawing goes on
      {false, D::polygon, true, true, MapTapAction::terrainCorner},  // panel closed
      {false, D::idle, true, true, MapTapAction::terrainCorner},  // a selection never starts a GoTo
      {false, D::idle, false, true, MapTapAction::gotoTarget},
      {true, D::idle, false, false, MapTapAction::sectorPick},
      {false, D::idle, false, false, MapTapAction::sectorPick},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(dispatchMapTap({r.panel, r.drawing, r.selection, r.gotoMode}), r.expected)
        << r.panel << int(r.drawing) << r.selection << r.gotoMode;
  }
}

TerrainSector sector(const char* id, double s, double w, double n, double e) {
  TerrainSector t;
  t.id = id;
  t.southLat = s;
  t.westLon = w;
  t.northLat = n;
  t.eastLon = e;
  return t;
}

TEST(MapSectorPick, EdgesCountAndTheEarlierSectorWins) {
  const std::vector<TerrainSector> sectors{sector("a", 10, 20, 11, 21), sector("b", 11, 20, 12, 21)};
  const struct {
    LatLng tap;
    bool panelOpen;
    std::optional<QString> expected;
  } rows[] = {
      {{10.5, 20.5}, true, QString("a")},
      {{11.0, 20.5}, true, QString("a")},  // the common edge: the earlier sector
      {{12.0, 21.0}, true, QString("b")},  // a corner counts
      {{11.5, 20.5}, false, std::nullopt},  // panel closed: cleared
      {{13.0, 20.5}, true, std::nullopt},   // outside every sector: cleared
  };
  for (const auto& r : rows) {
    EXPECT_EQ(pickedSectorId(sectors, r.tap, r.panelOpen), r.expected) << r.tap.latitude;
  }
}

TEST(MapGotoTap, TerrainIsCheckedFirstThenArmingThenGround) {
  const struct {
    bool inSector, armed, onGround;
    GotoTapStep expected;
  } rows[] = {
      {false, true, false, GotoTapStep::refuseNoTerrain},
      {false, false, true, GotoTapStep::refuseNoTerrain},
      {true, false, false, GotoTapStep::refuseNotArmed},
      {true, false, true, GotoTapStep::refuseNotArmed},
      {true, true, true, GotoTapStep::confirmOnGround},
      {true, true, false, GotoTapStep::send},
  };
  for (const auto& r : rows) EXPECT_EQ(decideGotoTap(r.inSector, r.armed, r.onGround), r.expected);
}

TEST(MapCircleTool, CentreFromTheFirstTapRadiusFromTheNextAtLeastTenMetres) {
  const LatLng centre{47.0, 8.0};
  const LatLng far{47.001, 8.0};     // about 111 m north
  const LatLng near{47.00005, 8.0};  // about 5.6 m
  // A new circle (radius 0, no pending centre): the tap is the centre.
  CircleTapOutcome first = circleTap({0, 0}, 0, std::nullopt, centre);
  ASSERT_TRUE(first.newCentre);
  EXPECT_EQ(*first.newCentre, centre);
  EXPECT_FALSE(first.newRadiusMeters);
  // A pending centre: the radius from it, the pending centre cleared.
  CircleTapOutcome second = circleTap(centre, 0, centre, far);
  ASSERT_TRUE(second.newRadiusMeters);
  EXPECT_NEAR(*second.newRadiusMeters, 111.19, 0.05);
  EXPECT_TRUE(second.clearPendingCentre);
  // A drawn circle: each tap sets the radius again, never under 10 m.
  CircleTapOutcome later = circleTap(centre, 50, std::nullopt, near);
  ASSERT_TRUE(later.newRadiusMeters);
  EXPECT_EQ(*later.newRadiusMeters, 10);
  EXPECT_FALSE(later.newCentre);
}

TEST(MapPolygonTool, TheNearestEdgeIsSplitAndTheClosingEdgeAppends) {
  const std::vector<ScreenPoint> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const struct {
    ScreenPoint tap;
    int expected;
  } rows[] = {
      {{50, -10}, 1},   // edge 0-1
      {{110, 50}, 2},   // edge 1-2
      {{50, 110}, 3},   // edge 2-3
      {{-10, 50}, 4},   // closing edge 3-0: appended
      {{-10, -10}, 4},  // equally near the closing edge 3-0 and edge 0-1: the closing edge
      {{110, 110}, 2},  // equally near edges 1-2 and 2-3: the first of them
      {{-10, 110}, 4},  // beyond the last point: the closing edge, not the edge to it
  };
  for (const auto& r : rows) EXPECT_EQ(nearestPolygonInsertIndex(r.tap, square), r.expected) << r.tap.x << "," << r.tap.y;
  EXPECT_EQ(nearestPolygonInsertIndex({5, 5}, {{0, 0}, {1, 1}}), 2);  // under 3 points: appended
  EXPECT_DOUBLE_EQ(distanceToSegmentSquared({3, 4}, {0, 0}, {0, 0}), 25);  // zero-length segment
  EXPECT_DOUBLE_EQ(distanceToSegmentSquared({-3, 4}, {0, 0}, {10, 0}), 25);  // clamped to a
}

// The fence a pilot draws by tapping the points in turn, each tap on the screen; the
// positions are the taps' under a plain scale (north up), as a map shows a small area.
struct Drawn {
  std::vector<ScreenPoint> screen;
  std::vector<LatLng> points;
  int refused = 0;
  int movedOffTheNearestEdge = 0;  // taps that went to an edge farther than the nearest
};
LatLng positionOf(ScreenPoint p) { return {47 - p.y * 1e-5, 8 + p.x * 1.4e-5}; }
Drawn drawByTaps(const std::vector<ScreenPoint>& taps) {
  Drawn d;
  for (ScreenPoint tap : taps) {
    const std::optional<int> at = polygonInsertIndex(tap, d.screen, positionOf(tap), d.points);
    if (!at) {
      ++d.refused;
      continue;
    }
    if (*at != nearestPolygonInsertIndex(tap, d.screen)) ++d.movedOffTheNearestEdge;
    d.screen.insert(d.screen.begin() + *at, tap);
    d.points.insert(d.points.begin() + *at, positionOf(tap));
  }
  return d;
}
bool samePoints(const std::vector<ScreenPoint>& a, const std::vector<ScreenPoint>& b) { return a == b; }
Drawn windingFence() {
  Drawn d;
  d.screen = windingFenceScreenPoints();
  for (ScreenPoint p : d.screen) d.points.push_back(positionOf(p));
  return d;
}

TEST(MapPolygonTool, TapsInOrderRoundAHexagonGiveItsPointsInThatOrder) {
  std::vector<ScreenPoint> hexagon;  // A at the top, then clockwise on the screen
  for (int i = 0; i < 6; ++i) {
    const double a = i * 3.141592653589793 / 3;
    hexagon.push_back({400 + 100 * std::sin(a), 300 - 100 * std::cos(a)});
  }
  const Drawn clockwise = drawByTaps(hexagon);
  EXPECT_TRUE(samePoints(clockwise.screen, hexagon));
  EXPECT_EQ(clockwise.refused, 0);
  const std::vector<ScreenPoint> anticlockwise(hexagon.rbegin(), hexagon.rend());
  EXPECT_TRUE(samePoints(drawByTaps(anticlockwise).screen, anticlockwise));
}

// Seeded: the corners of generated convex areas, tapped in order round them either way,
// give the area's ring in that order.
TEST(MapPolygonTool, TheCornersOfAConvexAreaTappedInOrderGiveItsRing) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 4 + int(random() % 9);
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) angles.push_back(i * 6.283185307179586 / n + unit(random) * 2.5 / n);
    const double rx = 40 + 300 * unit(random), ry = 40 + 300 * unit(random), turn = unit(random) * 6.28;
    std::vector<ScreenPoint> taps;
    for (double a : angles) {
      const double x = rx * std::cos(a), y = ry * std::sin(a);
      taps.push_back({500 + x * std::cos(turn) - y * std::sin(turn), 400 + x * std::sin(turn) + y * std::cos(turn)});
    }
    if (trial % 2) std::reverse(taps.begin(), taps.end());
    const Drawn d = drawByTaps(taps);
    EXPECT_EQ(d.refused, 0);
    EXPECT_TRUE(samePoints(d.screen, taps));
  }
}

// Seeded: taps anywhere, in any order, never give a ring that crosses itself: a tap goes
// to a farther edge when the nearest one's split would cross, or is refused.
TEST(MapPolygonTool, GeneratedTapsNeverMakeARingThatCrossesItself) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> x(0, 1280), y(0, 800);
  int moved = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<ScreenPoint> taps;
    for (int i = 0, n = 3 + int(random() % 20); i < n; ++i) taps.push_back({x(random), y(random)});
    const Drawn d = drawByTaps(taps);
    ASSERT_FALSE(GeoGeometry::ringCrossesItself(d.points)) << "trial " << trial;
    EXPECT_EQ(d.points.size() + size_t(d.refused), taps.size());
    moved += d.movedOffTheNearestEdge;
  }
  EXPECT_GT(moved, 100);  // the nearest edge's split would often have crossed
}

// A tap from which every edge's split would cross the ring, in a fence whose points
// wind round it, is refused: the fence stays as it was.
TEST(MapPolygonTool, ATapFromWhichEverySplitCrossesIsRefused) {
  const Drawn d = windingFence();
  EXPECT_EQ(polygonInsertIndex(kWindingTap, d.screen, positionOf(kWindingTap), d.points), std::nullopt);
  // On a vertex: no corner to add.
  EXPECT_EQ(polygonInsertIndex(d.screen[3], d.screen, d.points[3], d.points), std::nullopt);
}

TEST(MapSelectionCorners, EachCornerMovesItsTwoEdgesAndMayTurnTheRectangleOver) {
  const TerrainBounds b{10, 20, 11, 21};
  EXPECT_EQ(cornerLatLng(b, CornerType::sw), (LatLng{10, 20}));
  EXPECT_EQ(cornerLatLng(b, CornerType::se), (LatLng{10, 21}));
  EXPECT_EQ(cornerLatLng(b, CornerType::ne), (LatLng{11, 21}));
  EXPECT_EQ(cornerLatLng(b, CornerType::nw), (LatLng{11, 20}));
  EXPECT_EQ(applyCornerDrag(b, CornerType::sw, {9, 19}), (TerrainBounds{9, 19, 11, 21}));
  EXPECT_EQ(applyCornerDrag(b, CornerType::se, {9.5, 22}), (TerrainBounds{9.5, 20, 11, 22}));
  EXPECT_EQ(applyCornerDrag(b, CornerType::ne, {12, 21.5}), (TerrainBounds{10, 20, 12, 21.5}));
  EXPECT_EQ(applyCornerDrag(b, CornerType::nw, {11.5, 19.5}), (TerrainBounds{10, 19.5, 11.5, 21}));
  // Across the opposite edge: not reordered.
  EXPECT_EQ(applyCornerDrag(b, CornerType::sw, {12, 20}), (TerrainBounds{12, 20, 11, 21}));
}

TEST(MapLayers, EachLayerIsPresentByItsRule) {
  // anySector, first, second, goto, home, aircraft
  EXPECT_EQ(mapLayerPresence({}), MapLayerPresence{});
  MapLayerPresence homeOnly;
  homeOnly.homeOverlay = true;
  EXPECT_EQ(mapLayerPresence({false, false, false, true, true, false}), homeOnly);  // GoTo needs an aircraft
  MapLayerPresence first;
  first.selectionFirstCorner = true;
  EXPECT_EQ(mapLayerPresence({false, true, false, false, false, false}), first);
  MapLayerPresence all{true, false, true, true, true, true, true};
  EXPECT_EQ(mapLayerPresence({true, true, true, true, true, true}), all);
}

TEST(MapFits, AFenceWithoutPointsHasNoBox) {
  EXPECT_FALSE(boundsOfPoints({}));
  const auto box = boundsOfPoints({{10, 21}, {12, 20}, {11, 23}});
  ASSERT_TRUE(box);
  EXPECT_EQ(box->southWest, (LatLng{10, 20}));
  EXPECT_EQ(box->northEast, (LatLng{12, 23}));
}

// "Show on map" of a fence across ±180° fits the few kilometres of the fence, not the
// whole world between its longitudes the long way round.
TEST(MapFits, AFenceAcrossTheLineGetsItsOwnBox) {
  const auto box = boundsOfPoints({{-16.8, 179.99}, {-16.8, -179.98}, {-16.79, -179.98}, {-16.79, 179.99}});
  ASSERT_TRUE(box);
  EXPECT_EQ(box->southWest.latitude, -16.8);
  EXPECT_EQ(box->northEast.latitude, -16.79);
  EXPECT_NEAR(box->southWest.longitude, 179.99, 1e-9);
  EXPECT_NEAR(box->northEast.longitude, -179.98, 1e-9);
  // The same starting west of the line, and a box east of it that only touches 180.
  const auto west = boundsOfPoints({{-16.8, -179.98}, {-16.8, 179.99}, {-16.79, 179.995}});
  ASSERT_TRUE(west);
  EXPECT_NEAR(west->southWest.longitude, 179.99, 1e-9);
  EXPECT_NEAR(west->northEast.longitude, -179.98, 1e-9);
  const auto east = boundsOfPoints({{0, 179.9}, {1, 180}, {0.5, 179.95}});
  ASSERT_TRUE(east);
  EXPECT_NEAR(east->southWest.longitude, 179.9, 1e-9);
  EXPECT_NEAR(east->northEast.longitude, 180, 1e-9);
}

// --- Overlays ------------------------------------------------------------------------------

TEST(MapDistances, TheOverlaysAndTheFenceToolsUseTheirOwnRadius) {
  const LatLng a{0, 0}, b{0, 1};
  // One degree of the equator: 111 319.49 m on 6 378 137 m, 111 194.93 m on 6 371 000 m.
  EXPECT_EQ(latLngDistanceMeters(a, b), 111319);
  EXPECT_NEAR(geoDistanceMeters(a, b), 111194.93, 0.01);
  const struct {
    LatLng to;
    double bearing;
  } rows[] = {{{1, 0}, 0}, {{0, 1}, 90}, {{-1, 0}, 180}, {{0, -1}, 270}};
  for (const auto& r : rows) EXPECT_NEAR(latLngInitialBearingDeg(a, r.to), r.bearing, 1e-9);
}

TEST(MapDistances, FormAndAltitudeTexts) {
  const struct {
    double meters;
    const char* text;
  } rows[] = {{0, "0 m"}, {850.4, "850 m"}, {999.4, "999 m"}, {1000, "1.00 km"}, {1001, "1.00 km"}, {1250, "1.25 km"},
              {12345, "12.35 km"}};
  for (const auto& r : rows) EXPECT_EQ(formatDistance(r.meters), QString(r.text)) << r.meters;
  EXPECT_EQ(gotoAltitudeText(120.4), "120 m GND");
  EXPECT_EQ(gotoAltitudeText(120.5), "121 m GND");
}

// Metres north of (0, 0) on the overlays' sphere, as a latitude.
LatLng metresNorth(double m) { return {m / (6378137.0 * 0.017453292519943295), 0}; }

// A home just across ±180° from the aircraft: its label sits between the two, on the line,
// and reads the short way round.
TEST(MapOverlays, HomeLabelAcrossTheLineSitsBetweenThem) {
  const HomeOverlay h = homeOverlay(LatLng{-16.8, 179.995}, LatLng{-16.8, -179.985});
  ASSERT_TRUE(h.distanceLabel);
  EXPECT_EQ(h.distanceText, "2.13 km");
  EXPECT_NEAR(h.labelAt.latitude, -16.8, 1e-9);
  EXPECT_NEAR(h.labelAt.longitude, -179.995, 1e-9);
}

// The marker's glide from one position to the next takes the short way over ±180°: its
// steps stay on the line, not half a world away.
TEST(MapOverlays, TheMarkerGlidesOverTheLine) {
  const LatLngTween across{{-16.8, 179.9995}, {-16.7, -179.9985}};
  const struct {
    double t, lon;
  } rows[] = {{0, 179.9995}, {0.25, 180}, {0.5, -179.9995}, {0.75, -179.999}, {1, -179.9985}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.t);
    const LatLng p = across.at(r.t);
    EXPECT_NEAR(p.latitude, -16.8 + 0.1 * r.t, 1e-9);
    EXPECT_NEAR(GeoGeometry::longitudeDeltaDeg(r.lon, p.longitude), 0, 1e-9);
    EXPECT_GE(p.longitude, -180);
    EXPECT_LE(p.longitude, 180);
  }
  EXPECT_EQ(across.at(1), across.end);
  const LatLngTween ordinary{{47, 8}, {47.1, 8.2}};
  EXPECT_NEAR(ordinary.at(0.5).longitude, 8.1, 1e-12);
}

TEST(MapOverlays, LabelsShowBeyondTheirDistances) {
  const LatLng aircraft{0, 0};
  const struct {
    double homeMeters;
    bool label;
    const char* text;
  } homes[] = {{1000, false, ""}, {1001, true, "1.00 km"}};
  for (const auto& r : homes) {
    const HomeOverlay h = homeOverlay(aircraft, metresNorth(r.homeMeters));
    EXPECT_TRUE(h.present);
    EXPECT_TRUE(h.line);
    EXPECT_EQ(h.distanceLabel, r.label) << r.homeMeters;
    EXPECT_EQ(h.distanceText, QString(r.text));
  }
  EXPECT_FALSE(homeOverlay(aircraft, std::nullopt).present);
  const HomeOverlay noAircraft = homeOverlay(std::nullopt, LatLng{1, 1});
  EXPECT_TRUE(noAircraft.present);  // the marker still shows
  EXPECT_FALSE(noAircraft.line);

  const GotoOverlay five = gotoOverlay(aircraft, metresNorth(5), 120.4);
  EXPECT_TRUE(five.present);
  EXPECT_FALSE(five.labels);
  const GotoOverlay six = gotoOverlay(aircraft, metresNorth(6), 120.4);
  EXPECT_TRUE(six.labels);
  EXPECT_EQ(six.altitudeText, "120 m GND");
  EXPECT_EQ(six.distanceText, "6 m");
  EXPECT_EQ(six.distanceLabelAt, pointBetween(aircraft, metresNorth(6)));
  EXPECT_FALSE(gotoOverlay(std::nullopt, LatLng{1, 1}, 10).present);
}

TEST(MapMotionRules, SamePositionAndHeading) {
  const LatLng p{47, 8};
  EXPECT_FALSE(sameLatLng(std::nullopt, p));
  EXPECT_TRUE(sameLatLng(p, {47 + 0.03 / 111195.0, 8}));   // 3 cm
  EXPECT_FALSE(sameLatLng(p, {47 + 0.06 / 111195.0, 8}));  // 6 cm
  const struct {
    double a, b;
    bool same;
  } rows[] = {{359.95, 0.03, true}, {359.9, 0.05, false}, {10, 10.09, true}, {10, 10.11, false}, {0, 360, true}};
  for (const auto& r : rows) EXPECT_EQ(sameHeading(r.a, r.b), r.same) << r.a << " " << r.b;
  EXPECT_EQ(droneAnimationSteps(false), 4);
  EXPECT_EQ(droneAnimationSteps(true), 3);
  EXPECT_EQ(droneStepDuration(4), std::chrono::milliseconds(25));
  EXPECT_EQ(droneStepDuration(3), std::chrono::milliseconds(33));
  EXPECT_EQ(droneStepDuration(1000), std::chrono::milliseconds(1));
}

TEST(TileLayerSwitchSizes, FromTheWindowSize) {
  const auto big = TileLayerSwitchMetrics::fromWindowSize(1280, 800);
  EXPECT_DOUBLE_EQ(big.scale, 1);
  EXPECT_TRUE(big.showLabels);
  EXPECT_DOUBLE_EQ(big.height, 44);
  EXPECT_DOUBLE_EQ(big.segmentMinWidth, 0);
  const auto small = TileLayerSwitchMetrics::fromWindowSize(640, 400);
  EXPECT_DOUBLE_EQ(small.scale, 0.72);
  EXPECT_FALSE(small.showLabels);
  EXPECT_DOUBLE_EQ(small.height, 34);
  EXPECT_NEAR(small.padding, 2.16, 1e-12);
  EXPECT_NEAR(small.segmentMinWidth, 29.68, 1e-12);
}

}  // namespace
