// A shape set makes each entry at the first frame whose view meets its box, once, for
// every map it is given to, and within what the frame allows.
#include <gtest/gtest.h>

#include "kelvane/map_view/shape_set.h"

namespace shape_set_test {
using namespace mapview;

namespace {

// 1280 x 800 px at zoom 16 about a place.
MapCamera cameraAt(LatLng centre) { return MapCamera(centre, 16, {0, 20}, {1280, 800}); }

// Three places some 5 km apart, each with a 100 px square about it.
const LatLng kPlaces[] = {{47.0, 8.0}, {47.0, 8.07}, {47.05, 8.0}};

PolygonShape squareAt(LatLng p) {
  const MapCamera c = cameraAt(p);
  PolygonShape s;
  s.points = {c.toLatLng({590, 350}), c.toLatLng({690, 350}), c.toLatLng({690, 450}), c.toLatLng({590, 450})};
  s.fillArgb = 0x8000FF00;
  return s;
}

struct CountedSet {
  PolygonSet set;
  int made[3] = {0, 0, 0};
  CountedSet() {
    for (int i = 0; i < 3; ++i) {
      const PolygonShape shape = squareAt(kPlaces[i]);
      set.add(preparePolygon(shape).box, [this, i, shape] {
        ++made[i];
        return std::vector<PolygonShape>{shape};
      });
    }
  }
};

bool always() { return true; }

TEST(ShapeSet, MakesAnEntryOnceAtTheFirstFrameThatShowsIt) {
  CountedSet s;
  PaintedFrame frame;
  EXPECT_TRUE(s.set.appendFrame(cameraAt(kPlaces[0]), frame, always));
  EXPECT_EQ(frame.pieces.size(), 1u);
  EXPECT_EQ(s.made[0], 1);
  EXPECT_EQ(s.made[1] + s.made[2], 0);  // out of view: not made
  EXPECT_EQ(s.set.madeCount(), 1u);

  // Later frames, and another map given the same set (the inset, or a map made anew at a
  // swap of the views), draw what was made without making it again.
  for (int i = 0; i < 3; ++i) {
    frame.clear();
    s.set.appendFrame(cameraAt(kPlaces[0]), frame, always);
  }
  std::vector<ColoredVertex> otherMap;
  s.set.appendFrame(cameraAt(kPlaces[0]), otherMap, always);
  EXPECT_FALSE(otherMap.empty());
  EXPECT_EQ(s.made[0], 1);

  frame.clear();
  s.set.appendFrame(cameraAt(kPlaces[2]), frame, always);
  EXPECT_EQ(frame.pieces.size(), 1u);
  EXPECT_EQ(s.made[2], 1);
  EXPECT_EQ(s.made[1], 0);
}

// A frame that may make no more leaves the entries it meets for a later one and says so;
// entries out of view do not count.
TEST(ShapeSet, AFrameThatMayMakeNoMoreLeavesTheRestForTheNext) {
  CountedSet s;
  const MapCamera wide({47.025, 8.035}, 12, {0, 20}, {1280, 800});  // all three in view
  int allowed = 1;
  auto once = [&] { return allowed-- > 0; };
  PaintedFrame frame;
  EXPECT_FALSE(s.set.appendFrame(wide, frame, once));
  EXPECT_EQ(s.set.madeCount(), 1u);
  EXPECT_EQ(frame.pieces.size(), 1u);
  allowed = 5;
  frame.clear();
  EXPECT_TRUE(s.set.appendFrame(wide, frame, once));
  EXPECT_EQ(s.set.madeCount(), 3u);
  EXPECT_EQ(frame.pieces.size(), 3u);
  EXPECT_EQ(s.made[0] + s.made[1] + s.made[2], 3);

  CountedSet fresh;
  allowed = 0;
  frame.clear();
  EXPECT_TRUE(fresh.set.appendFrame(cameraAt({10, 10}), frame, once));  // nothing in view
}

// A later set takes an entry over as made (its shapes) or not (its maker), and an empty
// box is never made.
TEST(ShapeSet, ALaterSetTakesEntriesOverAsTheyAre) {
  CountedSet s;
  PaintedFrame frame;
  s.set.appendFrame(cameraAt(kPlaces[0]), frame, always);
  PolygonSet next;
  ASSERT_NE(s.set.made(0), nullptr);
  next.add(preparePolygon(squareAt(kPlaces[0])).box, s.set.made(0));
  next.add(preparePolygon(squareAt(kPlaces[1])).box, s.set.maker(1));
  int emptyMade = 0;
  next.add(WorldBox{}, [&] {
    ++emptyMade;
    return std::vector<PolygonShape>{};
  });
  EXPECT_EQ(next.made(0), s.set.made(0));
  frame.clear();
  next.appendFrame(cameraAt(kPlaces[0]), frame, always);
  next.appendFrame(cameraAt(kPlaces[1]), frame, always);
  EXPECT_EQ(frame.pieces.size(), 2u);
  EXPECT_EQ(s.made[0], 1);
  EXPECT_EQ(s.made[1], 1);
  EXPECT_EQ(emptyMade, 0);
}

}  // namespace
}  // namespace shape_set_test
