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
  // Whether a failure load() delivered is its server's silence: no answer at all (the
  // host not found, the connection refused, nothing before the time-out), which tells
  // nothing of that tile and all of the server. A source that asks no server: never.
  virtual bool isUnanswered(const ZeError& failure) const {
    (void)failure;
    return false;
  }
  // Whether loading the tile now would ask that server (not, e.g., for a tile read from
  // a file): only such tiles wait out its silence, and only their answers end it.
  virtual bool asksServer(const TileId& tile) const {
    (void)tile;
    return true;
  }
};

}  // namespace mapview
