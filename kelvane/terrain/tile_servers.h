#pragma once
// The tile servers the station talks to, named in this one place. Services take the
// origin as a constructor argument so tests can point them at a local server.
//
// Elevation tiles: https://{a,b,c}.<kElevationTileServerDomain>/srtm/{z}/{y}/{x}.ddm,
// answering with DDM bodies (vestrel/src/models/store_config.h). Terrain heights, go-to
// missions over terrain and terrain sectors need it.
// Base-map tiles: ArcGIS World Imagery and World Street Map on kMapTileServerOrigin.

#include <QtGlobal>

#include "vestrel/src/models/store_config.h"

inline constexpr const char* kMapTileServerOrigin = "https://server.arcgisonline.com";

// Sent with every tile request.
inline constexpr const char* kTileClientUserAgent = "KelvaneStation/0.1 (ground control station)";

// Largest body accepted from a tile server; a larger answer is aborted and counts as a
// failed download. A 1024 x 1024 DDM tile is 4 MiB; map tiles are tens of kilobytes.
inline constexpr qint64 kMaxTileBodyBytes = 16 * 1024 * 1024;
