// Whether a ring is a simple polygon, whether one more vertex keeps it so, and whether it
// goes round a pole: the tests a fence drawn by taps and a fence sent to the aircraft
// depend on. Points are (latitude, longitude).
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geo/src/geo_geometry.h"

namespace {

using Ring = std::vector<LatLng>;

struct RingCase {
  const char* name;
  Ring ring;
  bool crosses;
};

class RingCrossing : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingCrossing, TellsASimpleRingFromOneThatCrossesOrTouchesItself) {
  const RingCase& c = GetParam();
  EXPECT_EQ(GeoGeometry::ringCrossesItself(c.ring), c.crosses);
  // Where the ring starts and which way it runs change nothing.
  Ring turned(c.ring.begin() + 1, c.ring.end());
  turned.push_back(c.ring.front());
  EXPECT_EQ(GeoGeometry::ringCrossesItself(turned), c.crosses);
  EXPECT_EQ(GeoGeometry::ringCrossesItself(Ring(c.ring.rbegin(), c.ring.rend())), c.crosses);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RingCrossing,
    ::testing::Values(
        RingCase{"Square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, false},
        RingCase{"Concave", {{0, 0}, {0, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 0}}, false},
        RingCase{"BowTie", {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, true},
        // The hexagon's taps put in as A B F E D C' with its last point moved: two lobes.
        RingCase{"TwoLobes", {{1, 0}, {0.5, 0.87}, {-0.5, 0.87}, {0.5, -0.87}, {-0.5, -0.87}, {-1, 0}}, true},
        // A vertex on an edge it does not belong to: the ring touches itself.
        RingCase{"VertexOnAnEdge", {{0, 0}, {0, 4}, {3, 4}, {0, 2}, {3, 0}}, true},
        RingCase{"ThreeInALine", {{0, 0}, {0, 1}, {0, 2}}, true},
        RingCase{"FoldsBackOnItsNeighbour", {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {1, 3}}, true},
        RingCase{"RepeatedVertex", {{0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}}, false},
        RingCase{"SquareAcrossTheLine", {{-1, 179}, {-1, -179}, {1, -179}, {1, 179}}, false},
        RingCase{"BowTieAcrossTheLine", {{-1, 179}, {1, -179}, {-1, -179}, {1, 179}}, true},
        RingCase{"RoundThePole", {{89, 0}, {89, 90}, {89, 180}, {89, -90}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct InsertCase {
  const char* name;
  Ring ring;
  size_t at;
  LatLng p;
  bool crosses;
};

class RingInsertion : public ::testing::TestWithParam<InsertCase> {};

TEST_P(RingInsertion, TestsTheTwoNewEdgesAgainstTheRest) {
  const InsertCase& c = GetParam();
  EXPECT_EQ(GeoGeometry::insertionCrossesRing(c.ring, c.at, c.p), c.crosses);
  // The same answer as the whole ring's, when the ring was simple before.
  if (!GeoGeometry::ringCrossesItself(c.ring) && c.p != c.ring[c.at % c.ring.size()] &&
      c.p != c.ring[(c.at + c.ring.size() - 1) % c.ring.size()]) {
    Ring after = c.ring;
    after.insert(after.begin() + std::ptrdiff_t(c.at), c.p);
    EXPECT_EQ(GeoGeometry::ringCrossesItself(after), c.crosses);
  }
}

const Ring kUnitSquare = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
const Ring kCrossedSquare = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};

INSTANTIATE_TEST_SUITE_P(
    Table, RingInsertion,
    ::testing::Values(InsertCase{"OutsideItsOwnEdge", kUnitSquare, 1, {-0.5, 0.5}, false},
                      InsertCase{"OutsideAnotherEdge", kUnitSquare, 3, {-0.5, 0.5}, true},
                      InsertCase{"AppendedOutsideTheClosingEdge", kUnitSquare, 4, {0.5, -0.5}, false},
                      InsertCase{"AppendedBeyondTheOppositeEdge", kUnitSquare, 4, {0.5, 1.5}, true},
                      InsertCase{"InsideANotch", kUnitSquare, 2, {0.5, 0.5}, false},
                      InsertCase{"StraightOnFromAnEdge", kUnitSquare, 2, {0, 2}, false},
                      InsertCase{"ASpikeBackAlongItsEdge", kUnitSquare, 1, {0, 2}, true},
                      InsertCase{"OnAVertexItJoins", kUnitSquare, 1, {0, 1}, true},
                      InsertCase{"TouchingAVertexItDoesNotJoin", kUnitSquare, 1, {1, 1}, true},
                      InsertCase{"InARingThatAlreadyCrosses", kCrossedSquare, 2, {1.5, 0.5}, false},
                      InsertCase{"AcrossTheLine", {{-1, 179}, {-1, -179}, {1, -179}, {1, 179}}, 1, {-2, 180}, false},
                      InsertCase{"TriangleFlipped", {{0, 0}, {0, 1}, {1, 0}}, 1, {2, 2}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Over generated rings, seeded: the insertion's test of its two new edges says exactly
// what the whole ring's test says of the ring it makes, from a simple ring.
TEST(RingInsertion, AgreesWithTheWholeRingsTestOverGeneratedRings) {
  std::mt19937 random(20240613);
  std::uniform_real_distribution<double> coordinate(-1, 1);
  int accepted = 0, refused = 0;
  for (int trial = 0; trial < 200; ++trial) {
    Ring ring = {{0, 0}, {0, 0.3}, {0.3, 0.15}};
    // Across the line every third ring: the same shapes about 180°.
    const double lonShift = trial % 3 == 0 ? 179.5 : 0;
    for (LatLng& p : ring) p.longitude = GeoGeometry::normalizeLongitude(p.longitude + lonShift);
    for (int step = 0; step < 20; ++step) {
      const LatLng p{coordinate(random), GeoGeometry::normalizeLongitude(coordinate(random) + lonShift)};
      const size_t at = size_t(random() % (ring.size() + 1));
      Ring after = ring;
      after.insert(after.begin() + std::ptrdiff_t(at), p);
      const bool crosses = GeoGeometry::insertionCrossesRing(ring, at, p);
      ASSERT_EQ(crosses, GeoGeometry::ringCrossesItself(after)) << "trial " << trial << " step " << step;
      if (!crosses) ring = std::move(after);
      ++(crosses ? refused : accepted);
    }
  }
  EXPECT_GT(accepted, 500);
  EXPECT_GT(refused, 500);
}

TEST(RingPole, ARingThatRunsRoundTheEarthInLongitudeEnclosesAPole) {
  EXPECT_TRUE(GeoGeometry::ringEnclosesPole({{89, 0}, {89, 120}, {89, -120}}));
  EXPECT_TRUE(GeoGeometry::ringEnclosesPole({{-88, 10}, {-89, -100}, {-88, 140}}));
  EXPECT_TRUE(GeoGeometry::ringEnclosesPole({{85, 0}, {86, 90}, {85, 180}, {86, -90}}));
  EXPECT_FALSE(GeoGeometry::ringEnclosesPole({{89, 0}, {89, 10}, {89.5, 5}}));
  EXPECT_FALSE(GeoGeometry::ringEnclosesPole({{-1, 179}, {-1, -179}, {1, -179}, {1, 179}}));
  EXPECT_FALSE(GeoGeometry::ringEnclosesPole({}));
}

}  // namespace
