/*
 * Checks the state behind picking a terrain area: the two-corner selection, the panel, and the
 * selected and focused sectors. The notifiers are driven directly, without an event loop, and
 * their listeners count changes. Closing the panel ties them together, as it clears both the
 * selection and the selected sector.
 */
#include "kelvane/app/map/map_state/terrain_selection_state.h"

#include <gtest/gtest.h>

namespace {

// Either corner may be missing; expected is empty unless both are set, and otherwise lists south,
// west, north, east.
struct BoundsCase {
  std::optional<LatLng> first;
  std::optional<LatLng> second;
  std::optional<TerrainBounds> expected;
};

class SelectionBounds : public ::testing::TestWithParam<BoundsCase> {};

// The corners may come in any order. (47.6, 8.3) and (47.5, 8.4) give south 47.5, west 8.3, north
// 47.6 and east 8.4; equal corners give a rectangle without area, not an empty result.
TEST_P(SelectionBounds, OrderedEdgesOnlyWithBothCorners) {
  const TerrainSelection s{GetParam().first, GetParam().second};
  EXPECT_EQ(s.bounds(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectionBounds,
    ::testing::Values(BoundsCase{LatLng{47.6, 8.4}, LatLng{47.5, 8.3}, TerrainBounds{47.5, 8.3, 47.6, 8.4}},
                      BoundsCase{LatLng{47.5, 8.3}, LatLng{47.6, 8.4}, TerrainBounds{47.5, 8.3, 47.6, 8.4}},
                      // Crossed corners: north-west and south-east.
                      BoundsCase{LatLng{47.6, 8.3}, LatLng{47.5, 8.4}, TerrainBounds{47.5, 8.3, 47.6, 8.4}},
                      BoundsCase{LatLng{-10, -20}, LatLng{-10, -20}, TerrainBounds{-10, -20, -10, -20}},
                      BoundsCase{LatLng{47.5, 8.3}, std::nullopt, std::nullopt},
                      BoundsCase{std::nullopt, LatLng{47.5, 8.3}, std::nullopt},
                      BoundsCase{std::nullopt, std::nullopt, std::nullopt}));

TEST(TerrainSelectionNotifierTest, CornerSteps) {
  TerrainSelectionNotifier n;
  int changes = 0;
  auto sub = n.listen([&](const auto&, const auto&) { ++changes; });

  n.setSecondCorner(LatLng{1, 2});  // no selection in progress
  // The call creates a selection without a first corner, so there are still no bounds.
  ASSERT_TRUE(n.state());
  EXPECT_FALSE(n.state()->firstCorner);
  EXPECT_FALSE(n.state()->bounds());

  n.startSelection();
  EXPECT_EQ(n.state(), TerrainSelection{});
  n.setFirstCorner(LatLng{47.6, 8.4});
  n.setSecondCorner(LatLng{47.5, 8.3});
  EXPECT_EQ(n.state()->bounds(), (TerrainBounds{47.5, 8.3, 47.6, 8.4}));
  n.setFirstCorner(LatLng{47.7, 8.5});  // drops the second corner
  EXPECT_FALSE(n.state()->secondCorner);

  // South and west become the first corner, north and east the second.
  n.setBounds(1, 2, 3, 4);
  EXPECT_EQ(n.state()->firstCorner, (LatLng{1, 2}));
  EXPECT_EQ(n.state()->secondCorner, (LatLng{3, 4}));
  const int before = changes;
  n.setBounds(1, 2, 3, 4);  // the same state: nobody is told
  EXPECT_EQ(changes, before);
  n.clear();
  EXPECT_FALSE(n.state());
  EXPECT_EQ(changes, before + 1);
}

TEST(TerrainPanelNotifierTest, ClosingClearsSectorAndSelectionOpeningDoesNot) {
  TerrainSelectionNotifier selection;
  TerrainSelectedSectorNotifier selected;
  TerrainPanelNotifier panel(selected, selection);

  selection.startSelection();
  selected.set(QStringLiteral("1700000000000"));
  panel.toggle();  // closed -> open: clears neither
  EXPECT_TRUE(panel.isOpen());
  EXPECT_TRUE(selection.state());
  EXPECT_EQ(selected.state(), QStringLiteral("1700000000000"));

  panel.toggle();  // open -> closed: clears both
  EXPECT_FALSE(panel.isOpen());
  EXPECT_FALSE(selection.state());
  EXPECT_FALSE(selected.state());

  selection.setFirstCorner(LatLng{1, 1});
  // Closing clears even when the panel is closed, so a selection begun without the panel does not
  // linger.
  panel.close();  // also when already closed
  EXPECT_FALSE(selection.state());
}

// Seven calls but four changes: each notifier tells of its first set and its first clear, while
// repeats of an equal value stay silent.
TEST(TerrainSelectedSectorNotifierTest, NotifiesOnlyOnChange) {
  TerrainSelectedSectorNotifier selected;
  TerrainFocusSectorNotifier focus;
  int changes = 0;
  auto a = selected.listen([&](const auto&, const auto&) { ++changes; });
  auto b = focus.listen([&](const auto&, const auto&) { ++changes; });
  selected.set(QStringLiteral("1"));
  selected.set(QStringLiteral("1"));
  selected.clear();
  selected.clear();
  TerrainSector s;
  s.id = QStringLiteral("1");
  focus.set(s);
  focus.set(s);
  focus.clear();
  EXPECT_EQ(changes, 4);
}

}  // namespace
