/*
 * Turns tile counts, progress, selection state and corner coordinates into the texts, colours and
 * label positions that the caller draws. The functions keep no state and can be called in any
 * order. The estimate builds its text through the size formatter, and the selection labels measure
 * two edges and pass each length through the distance formatter.
 */
#include "kelvane/app/map/map_state/fence_geometry/terrain_panel_rules.h"

#include <cmath>

#include "common/text/decimal_text.h"
#include "geo/src/geo_geometry.h"

namespace terrainpanel {

// The unit is picked before rounding, so 1 048 575 KB still reads "1024.0 MB".
std::string sizeText(int64_t kb) {
  if (kb < 1024) return std::to_string(kb) + " KB";
  if (kb < 1'048'576) return decimal_text::fixed(double(kb) / 1024.0, 1) + " MB";
  return decimal_text::fixed(double(kb) / 1'048'576.0, 2) + " GB";
}

DownloadEstimate downloadEstimate(int64_t t, int64_t m) {
  DownloadEstimate out;
  out.terrainTiles = t;
  out.mapTiles = m;
  out.sizeKb = kTerrainTileKb * t + kMapTileKb * m;
  // Exactly the limit passes: 81 920 tiles of each kind make 5 242 880 KB. One more terrain tile
  // is refused, though its size still reads "5.00 GB".
  out.allowed = out.sizeKb <= kMaxDownloadKb;
  out.text = std::to_string(t) + " terrain tiles · " + std::to_string(m) + " map tiles · " + sizeText(out.sizeKb);
  if (!out.allowed) out.text += " · Max 5 GB";
  return out;
}

SelectionStep selectionStep(bool hasFirst, bool hasSecond) {
  if (hasFirst && hasSecond) return SelectionStep::complete;
  return hasFirst ? SelectionStep::secondCorner : SelectionStep::firstCorner;
}

std::string downloadingSectorText(double progress, int64_t td, int64_t tt, int64_t md, int64_t mt) {
  return std::to_string(std::llround(progress * 100)) + "% · " + std::to_string(td) + "/" + std::to_string(tt) +
         " terrain · " + std::to_string(md) + "/" + std::to_string(mt) + " map";
}

std::string storedSectorText(int64_t tt, int64_t mt, const std::string& sizeLabel) {
  return std::to_string(tt) + " terrain tiles · " + std::to_string(mt) + " map tiles · " + sizeLabel;
}

RectangleStyle sectorStyle(bool selected, bool downloading) {
  if (selected) return {0x40FFD700, 0xFFFFD700, 1.0};
  if (downloading) return {0x3000AAFF, 0xFF00AAFF, 0.5};
  return {0x3000AA44, 0xFF00AA44, 0.5};
}

RectangleStyle selectionStyle() { return {0x30FF8800, 0xFFFF8800, 0.5}; }

std::string selectionDistanceText(double meters) {
  // Rounding comes before the unit choice, so 999.6 m becomes 1000 and reads "1.00 km".
  const long long whole = std::llround(meters);
  if (whole < 1000) return std::to_string(whole) + " m";
  return decimal_text::fixed(double(whole) / 1000.0, 2) + " km";
}

SelectionLabels selectionLabels(double south, double west, double north, double east) {
  const LatLng sw{south, west};
  const double width = latLngDistanceMeters(sw, {south, east});
  // Measured up the west edge but labelled on the east one; both span the same latitudes.
  const double height = latLngDistanceMeters(sw, {north, west});
  SelectionLabels out;
  out.width = {{south, (west + east) / 2}, selectionDistanceText(width), 0, 18};
  out.height = {{(south + north) / 2, east}, selectionDistanceText(height), 46, 0};
  return out;
}

}  // namespace terrainpanel
