#pragma once
// RasterTileLayer: raster tiles of one MapTileSource at the camera's tile zoom (the zoom
// rounded, inside the native zoom range), drawn as textured scene-graph nodes.
//
// Loading: tiles of the visible area and panBuffer tiles around it are requested; a
// loaded tile stays while within keepBuffer tiles of the visible area. A new tile fades
// in from fully transparent over fadeIn (on the injected clock). Decoded images live in
// an in-memory cache bounded in bytes (least recently used out first), so a tile that
// comes back into view is drawn again without a request.
//
// Failure: a tile that fails is dropped from the image cache and draws nothing (the
// canvas background shows, as while it loaded: its failure draws no frame). It is asked for again, while it is within the loading area,
// only after a delay of its own that doubles with each failure in a row (retryDelay up
// to retryDelayMax, on the injected clock), whether it stayed in view or left and came
// back; so a server that keeps failing is not asked again at every frame.
//
// Silence: while the server answers nothing at all (MapTileSource::isUnanswered), the
// failure is the server's rather than its tiles': one missing tile at a time is asked for
// (the probe), each probe after a delay that doubles as a tile's does, and the other
// missing tiles are shown failed and wait. The failures of requests made before the
// silence showed move no delay. The server's first answer (a tile, or its failure of
// one) ends the silence: every missing tile whose own delay is not running is asked for
// at once, so the map comes as soon as the server is back. Tiles the source has without
// its server (MapTileSource::asksServer: the offline cache's files) are loaded as ever,
// and tell nothing of the server.
//
// A source with another key replaces the layer's tiles: the old source's images, states
// and requests are dropped (their late results are ignored). Event loop only.

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "kelvane/map_view/map_layers.h"
#include "kelvane/map_view/map_tile_source.h"
#include "kelvane/map_view/tile_image_cache.h"
#include "common/time/monotonic_clock.h"

namespace mapview {

struct TileLayerOptions {
  TileGridOptions grid;
  Millis fadeIn{100};
  qint64 cacheBytes = 96ll * 1024 * 1024;  // about 370 decoded 256 px tiles
  Millis retryDelay{1000};                 // after a tile's first failure
  Millis retryDelayMax{60000};
};

class RasterTileLayer : public mapview::MapLayer {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit RasterTileLayer(QQuickItem* parent = nullptr);
  ~RasterTileLayer() override;

  // The clock of the fade-in; the system clock unless set. It must outlive the layer.
  void setClock(Clock& clock) { _clock = &clock; }
  void setOptions(TileLayerOptions options);
  const TileLayerOptions& options() const { return _options; }

  // Same key as the current source: the loaded tiles stay and the new object serves
  // later loads, including the tiles the replaced object was still loading.
  void setSource(std::shared_ptr<MapTileSource> source);
  QString sourceKey() const { return _source ? _source->key() : QString(); }

  enum class TileStatus { none, loading, loaded, failed };
  TileStatus status(const TileId& tile) const;
  // Visible tiles that are loaded, and whether every visible tile is settled (loaded or
  // failed).
  int loadedVisibleTiles() const;
  bool visibleSettled() const;
  const TileImageCache& cache() const { return _cache; }

 signals:
  // A tile has loaded or failed.
  void tileSettled();

 protected:
  void cameraChanged() override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  struct State {
    TileId tile;
    TileStatus status = TileStatus::loading;
    TimePoint loadedAt{};
  };
  // Brings the tiles' states up to the camera and asks for what is missing; a frame for
  // what the caller changed (the camera, the size, the source) comes with it.
  void refresh();
  // The same without the frame: true when a tile became drawable (found in the memory
  // cache), the one change in it that the picture shows. A retry or a reload after an
  // eviction changes nothing drawn until its tile arrives, and that arrival asks for the
  // frame.
  bool refreshTiles();
  void startLoad(const TileId& tile);
  void settle(quint64 generation, TileId tile, Result<QImage> result);
  double opacityOf(const State& state) const;
  void scheduleRetry(TimePoint at);
  // The delay after so many failures in a row: retryDelay doubled up to retryDelayMax.
  Millis retryDelayAfter(int failures) const;

  // A tile's failures in a row and when it may be asked for again.
  struct Backoff {
    int failures = 0;
    TimePoint retryAt{};
  };

  Clock* _clock;
  TileLayerOptions _options;
  std::shared_ptr<MapTileSource> _source;
  quint64 _generation = 0;  // bumped when the source key changes
  TileImageCache _cache;
  // By tile: the layer's one source at a time (a source of another key drops them all),
  // so a camera move looks its tiles up without making a text for each.
  std::unordered_map<TileId, State, TileIdHash> _states;
  std::unordered_set<TileId, TileIdHash> _inFlight;
  bool _dropNodes = false;  // the scene graph drops every tile node at the next frame
  Timer _fadeTimer;         // the next frame of a fade-in
  std::unordered_map<TileId, Backoff, TileIdHash> _backoff;
  Timer _retryTimer;        // the earliest retry of a failed tile in the loading area
  TimePoint _retryTimerAt{};
  // The server's silence: its unanswered probes in a row, when the next is due, and the
  // tile of the one on its way.
  struct Silence {
    bool silent() const { return failures > 0; }
    int failures = 0;
    TimePoint probeAt{};
    std::optional<TileId> probe;
  };
  Silence _silence;
  std::vector<TilePlacement> _framePlacements;  // the scene graph's, reused from frame to frame
};

}  // namespace mapview
