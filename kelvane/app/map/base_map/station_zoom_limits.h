#pragma once
// The zooms the station's maps allow: the base map's, whose offline tile cache holds
// zooms 8 to 17 (MapTileCacheService). A map applies them to its MapCanvas, whose own
// limits are the camera's 0 to 22.

namespace mapview {

inline constexpr double kStationMinZoom = 8;
inline constexpr double kStationMaxZoom = 17;

}  // namespace mapview
