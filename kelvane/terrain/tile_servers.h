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
#include "vestrel/src/utils/tile_parser.h"

inline constexpr const char* kMapTileServerOrigin = "https://server.arcgisonline.com";

// Sent with every tile request.
inline constexpr const char* kTileClientUserAgent = "KelvaneStation/0.1 (ground control station)";

// The largest body of each kind of tile, what its format can need: the download stops
// at it and the tile counts as failed. A map tile is a 256 x 256 image: even stored
// without compression at 16 bits a channel it is half a megabyte, and the tiles of real
// servers are tens of kilobytes. An elevation tile is the largest DDM grid
// (tile_parser.h).
inline constexpr qint64 kMaxMapTileBodyBytes = 1024 * 1024;
inline constexpr qint64 kMaxElevationTileBodyBytes = qint64{kMaxDdmPayloadBytes};
