/*
 * Checks the texts, colours and label positions of the terrain download panel, each from a plain
 * function of its arguments. Sizes are counted in KB: tile counts become an estimate, which
 * carries both the verdict on the limit and the text shown. The corners of a selection become two
 * labels, whose measured lengths are rounded before a unit is chosen.
 */
#include "kelvane/app/map/map_state/fence_geometry/terrain_panel_rules.h"

#include <gtest/gtest.h>

#include "geo/src/geo_geometry.h"

using namespace terrainpanel;

TEST(TerrainSizeText, KilobytesMegabytesGigabytes) {
  // The unit is chosen before rounding, in steps of 1024. So 1 048 575 KB, one short of a
  // gigabyte, is still divided into megabytes (1023.999) and prints as 1024.0 MB.
  const std::pair<int64_t, const char*> cases[] = {{0, "0 KB"},        {1008, "1008 KB"},       {1023, "1023 KB"},
                                                   {1024, "1.0 MB"},   {1'048'575, "1024.0 MB"}, {1'048'576, "1.00 GB"},
                                                   {5'242'880, "5.00 GB"}};
  for (const auto& [kb, text] : cases) EXPECT_EQ(sizeText(kb), text) << kb;
}

TEST(TerrainEstimate, AtMostFiveGigabytesIsAllowedAboveIsRefusedAndSaysSo) {
  struct Case {
    int64_t t, m;
    bool allowed;
    const char* text;
  };
  // A terrain tile counts 16 KB and a map tile 48 KB, so 4 and 20 make 64 + 960 = 1024 KB. The
  // limit is tested on the KB sum, not on the text: one terrain tile past it gives 5 242 896 KB,
  // refused although it also prints as 5.00 GB.
  const Case cases[] = {
      {1, 0, true, "1 terrain tiles · 0 map tiles · 16 KB"},
      {4, 20, true, "4 terrain tiles · 20 map tiles · 1.0 MB"},
      {0, 109'226, true, "0 terrain tiles · 109226 map tiles · 5.00 GB"},        // 5 242 848 KB
      {2, 109'226, true, "2 terrain tiles · 109226 map tiles · 5.00 GB"},        // exactly 5 242 880 KB
      {3, 109'226, false, "3 terrain tiles · 109226 map tiles · 5.00 GB · Max 5 GB"},
  };
  for (const Case& c : cases) {
    const DownloadEstimate e = downloadEstimate(c.t, c.m);
    EXPECT_EQ(e.sizeKb, 16 * c.t + 48 * c.m);
    EXPECT_EQ(e.allowed, c.allowed) << c.text;
    EXPECT_EQ(e.text, c.text);
  }
}

TEST(TerrainSectorText, DownloadingAndStored) {
  // The percentage comes from the fraction passed in, not from the counts, so rounding 0.996 shows
  // 100% with a tile of each kind still to come, and totals of zero need no division.
  EXPECT_EQ(downloadingSectorText(0.996, 9, 10, 240, 241), "100% · 9/10 terrain · 240/241 map");
  EXPECT_EQ(downloadingSectorText(0, 0, 0, 0, 0), "0% · 0/0 terrain · 0/0 map");
  EXPECT_EQ(storedSectorText(4, 120, "5.8 MB"), "4 terrain tiles · 120 map tiles · 5.8 MB");
  EXPECT_EQ(selectionStep(false, false), SelectionStep::firstCorner);
  EXPECT_EQ(selectionStep(true, false), SelectionStep::secondCorner);
  EXPECT_EQ(selectionStep(true, true), SelectionStep::complete);
}

TEST(TerrainRectangles, SelectedWinsOverDownloading) {
  EXPECT_EQ(sectorStyle(true, true), (RectangleStyle{0x40FFD700, 0xFFFFD700, 1.0}));
  EXPECT_EQ(sectorStyle(true, false), (RectangleStyle{0x40FFD700, 0xFFFFD700, 1.0}));
  EXPECT_EQ(sectorStyle(false, true), (RectangleStyle{0x3000AAFF, 0xFF00AAFF, 0.5}));
  EXPECT_EQ(sectorStyle(false, false), (RectangleStyle{0x3000AA44, 0xFF00AA44, 0.5}));
  EXPECT_EQ(selectionStyle(), (RectangleStyle{0x30FF8800, 0xFFFF8800, 0.5}));
}

TEST(TerrainSelectionLabels, RoundedToWholeMetresBeforeTheKilometreThreshold) {
  // Here 999.6 becomes 1000 first and so reaches the kilometre form, unlike fenceDistanceText,
  // which gives 1000 m for the same length.
  const std::pair<double, const char*> cases[] = {
      {999.4, "999 m"}, {999.6, "1.00 km"}, {0, "0 m"}, {1234.4, "1.23 km"}};
  for (const auto& [m, text] : cases) EXPECT_EQ(selectionDistanceText(m), text) << m;

  // Corners are passed as south, west, north, east. The width label sits at the middle of the
  // south edge and the height label at the middle of the east edge, each shifted in pixels along
  // one axis.
  const SelectionLabels l = selectionLabels(47.0, 8.0, 47.01, 8.02);
  EXPECT_EQ(l.width.at, (LatLng{47.0, 8.01}));
  EXPECT_EQ(l.width.offsetYPx, 18);
  EXPECT_EQ(l.width.offsetXPx, 0);
  EXPECT_EQ(l.height.at, (LatLng{(47.0 + 47.01) / 2, 8.02}));
  EXPECT_EQ(l.height.offsetXPx, 46);
  EXPECT_EQ(l.height.offsetYPx, 0);
  // A flat selection has a height of 0 m.
  EXPECT_EQ(selectionLabels(47.0, 8.0, 47.0, 8.02).height.text, "0 m");
}

// The labels measure as the home and go-to overlays do: great circle on 6 378 137 m,
// whole metres. Expected texts worked out by hand (1 degree of arc = 111 319.49 m).
TEST(TerrainSelectionLabels, MeasuredOnTheOverlaysSphere) {
  struct Case {
    double south, west, north, east;
    const char* width;
    const char* height;
  } cases[] = {
      // 0.0089867 deg = 1000.39 m: a kilometre (999.28 m on a 6 371 km sphere).
      {0, 0, 0.0089867, 0.0089867, "1.00 km", "1.00 km"},
      // 0.0089777 deg = 999.39 m, 0.0089795 deg = 999.59 m: either side of the threshold.
      {0, 10, 0.0089795, 10.0089777, "999 m", "1.00 km"},
      // At 47 deg N 0.02 deg of longitude is 1518.39 m; 0.1 deg of latitude 11 131.95 m.
      {47.0, 8.0, 47.1, 8.02, "1.52 km", "11.13 km"},
  };
  for (const Case& c : cases) {
    const SelectionLabels l = selectionLabels(c.south, c.west, c.north, c.east);
    EXPECT_EQ(l.width.text, c.width) << c.south << "," << c.west;
    EXPECT_EQ(l.height.text, c.height) << c.south << "," << c.west;
  }
}
