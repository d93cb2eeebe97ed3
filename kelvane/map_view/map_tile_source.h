#pragma once
// Where a tile layer's images come from. A source has an identity key: a tile layer
// given a source with another key drops every tile of the old one.

#include <functional>

#include <QImage>
#include <QString>

#include "common/errors/result.h"
#include "kelvane/map_view/map_camera.h"

namespace mapview {

class MapTileSource {
 public:
  virtual ~MapTileSource() = default;
  virtual QString key() const = 0;
  // Starts loading one tile. done runs later on the event loop, exactly once, with the
  // decoded image (never null) or the failure; it never runs after the source is
  // destroyed, nor from inside load().
  virtual void load(TileId tile, std::function<void(Result<QImage>)> done) = 0;
};

}  // namespace mapview
