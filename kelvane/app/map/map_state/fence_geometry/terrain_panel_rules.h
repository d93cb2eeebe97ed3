#pragma once
// The terrain sector panel's and layers' decisions from plain values: the download size
// estimate and whether it is allowed, the selection's status line, a sector row's line,
// the rectangles' colours and the selection's width and height labels. Pure functions.

#include <cstdint>
#include <optional>
#include <string>

#include "geo/src/lat_lng.h"

namespace terrainpanel {

// 16 KB per elevation tile, 48 KB per base-map tile; above 5 GB a download is refused.
inline constexpr int64_t kTerrainTileKb = 16;
inline constexpr int64_t kMapTileKb = 48;
inline constexpr int64_t kMaxDownloadKb = 5'242'880;

// "1008 KB" below 1024 KB, "1.0 MB" below 1 048 576 KB, else "1.00 GB".
std::string sizeText(int64_t kb);

struct DownloadEstimate {
  int64_t terrainTiles = 0;
  int64_t mapTiles = 0;
  int64_t sizeKb = 0;
  bool allowed = true;  // at most 5 GB
  std::string text;     // "<t> terrain tiles · <m> map tiles · <size>[ · Max 5 GB]"
};
DownloadEstimate downloadEstimate(int64_t terrainTiles, int64_t mapTiles);

// The selection line while no corner, one corner or both are set (the estimate's text
// then).
enum class SelectionStep { firstCorner, secondCorner, complete };
SelectionStep selectionStep(bool hasFirst, bool hasSecond);

// "<p>% · <t>/<T> terrain · <m>/<M> map" (p = progress × 100, rounded).
std::string downloadingSectorText(double progress, int64_t terrainDone, int64_t terrainTotal, int64_t mapDone,
                                  int64_t mapTotal);
// "<T> terrain tiles · <M> map tiles · <size label>".
std::string storedSectorText(int64_t terrainTotal, int64_t mapTotal, const std::string& sizeLabel);

struct RectangleStyle {
  uint32_t fillArgb = 0;
  uint32_t borderArgb = 0;
  double borderWidthPx = 0;
  bool operator==(const RectangleStyle&) const = default;
};
// Selected (gold) wins over downloading (blue); a stored sector is green.
RectangleStyle sectorStyle(bool selected, bool downloading);
RectangleStyle selectionStyle();

// The selection's width (south edge) and height (east edge) labels: the great-circle
// distances taken to whole metres, then "<m> m" below 1000 m, else "<km, 2 decimals> km";
// the width label sits on the south edge's middle shifted 18 px down, the height label on
// the east edge's middle shifted 46 px right.
struct SelectionLabel {
  LatLng at;
  std::string text;
  double offsetXPx = 0;
  double offsetYPx = 0;
};
struct SelectionLabels {
  SelectionLabel width;
  SelectionLabel height;
};
SelectionLabels selectionLabels(double south, double west, double north, double east);
std::string selectionDistanceText(double meters);

}  // namespace terrainpanel
