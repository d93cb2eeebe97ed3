#include "kelvane/map_view/raster_tile_layer.h"

#include <algorithm>
#include <optional>

#include <QQuickWindow>
#include <QSGOpacityNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QSGTransformNode>

#include "kelvane/map_view/map_canvas.h"

namespace mapview {

namespace {

// Failed tiles remembered for their retry delay; past this, those whose delay is up go.
constexpr size_t kMaxBackoffEntries = 4096;

// A tile at one copy of the world.
struct PlacedTile {
  TileId tile;
  int64_t unwrappedX;
  bool operator==(const PlacedTile&) const = default;
};

struct PlacedTileHash {
  size_t operator()(const PlacedTile& p) const {
    return TileIdHash()(p.tile) ^ std::hash<int64_t>()(p.unwrappedX) * 31;
  }
};

// The tile nodes of one frame, by tile and copy of the world. Render thread only (the
// GUI thread is blocked while it is read or changed).
//
// An identity transform node, not a plain QSGNode: the software renderer places a node
// added after the first frame from the state it recorded for the node's parent, and it
// records that state for transform, clip and opacity nodes only. Under a plain node the
// tiles that load later would be drawn at the window's origin, outside every clip.
struct TileRootNode : QSGTransformNode {
  struct Entry {
    QSGOpacityNode* opacity;
    QSGSimpleTextureNode* texture;
    uint64_t frame;  // the last frame that drew it
  };
  std::unordered_map<PlacedTile, Entry, PlacedTileHash> tiles;
  uint64_t frame = 0;

  void dropAll() {
    for (auto& [key, entry] : tiles) {
      removeChildNode(entry.opacity);
      delete entry.opacity;  // deletes the texture node and, through it, the texture
    }
    tiles.clear();
  }
};

}  // namespace

RasterTileLayer::RasterTileLayer(QQuickItem* parent)
    : MapLayer(parent), _clock(&Clock::system()), _cache(_options.cacheBytes) {
  setFlag(ItemHasContents, true);
}

RasterTileLayer::~RasterTileLayer() = default;

void RasterTileLayer::setOptions(TileLayerOptions options) {
  _options = options;
  _cache = TileImageCache(_options.cacheBytes);
  _states.clear();
  _dropNodes = true;
  refresh();
}

void RasterTileLayer::setSource(std::shared_ptr<MapTileSource> source) {
  const bool sameKey = _source && source && _source->key() == source->key();
  const bool otherObject = _source != source;
  _source = std::move(source);
  if (!sameKey) {
    ++_generation;
    _cache.clear();
    _states.clear();
    _inFlight.clear();
    _backoff.clear();
    _silence = {};
    _dropNodes = true;
  } else if (otherObject) {
    // The replaced object's requests end with it (their results are dropped with its
    // delivery context), so the tiles it was loading are asked of the new object; a late
    // result of the old one is ignored.
    ++_generation;
    for (const TileId& tile : _inFlight) _states.erase(tile);
    _inFlight.clear();
    _silence.probe.reset();
  }
  refresh();
}

RasterTileLayer::TileStatus RasterTileLayer::status(const TileId& tile) const {
  auto it = _states.find(tile);
  return it == _states.end() ? TileStatus::none : it->second.status;
}

int RasterTileLayer::loadedVisibleTiles() const {
  if (!canvas()) return 0;
  std::vector<TilePlacement> visible;
  planVisibleTiles(canvas()->camera(), _options.grid, visible);
  return static_cast<int>(std::count_if(visible.begin(), visible.end(), [this](const TilePlacement& p) {
    return status(p.tile) == TileStatus::loaded;
  }));
}

bool RasterTileLayer::visibleSettled() const {
  if (!canvas() || !_source) return false;
  std::vector<TilePlacement> visible;
  planVisibleTiles(canvas()->camera(), _options.grid, visible);
  return std::all_of(visible.begin(), visible.end(), [this](const TilePlacement& p) {
    const TileStatus s = status(p.tile);
    return s == TileStatus::loaded || s == TileStatus::failed;
  });
}

void RasterTileLayer::cameraChanged() { refresh(); }

void RasterTileLayer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  MapLayer::geometryChange(newGeometry, oldGeometry);
  refresh();
}

void RasterTileLayer::refresh() {
  refreshTiles();
  update();
}

bool RasterTileLayer::refreshTiles() {
  if (!canvas() || !_source) return false;
  const MapCamera& camera = canvas()->camera();
  const int z = camera.tileZoom(_options.grid.minNativeZoom, _options.grid.maxNativeZoom);
  const TileRange visible = camera.visibleTiles(z);
  const TileRange keep = visible.expanded(_options.grid.keepBuffer);
  const TileRange load = visible.expanded(_options.grid.panBuffer);

  // Failed tiles go as soon as they leave the view, the others beyond the keep margin.
  for (auto it = _states.begin(); it != _states.end();) {
    const bool stays = it->second.status == TileStatus::failed ? visible.containsTile(it->second.tile)
                                                              : keep.containsTile(it->second.tile);
    it = stays ? std::next(it) : _states.erase(it);
  }
  const TimePoint now = _clock->now();
  std::optional<TimePoint> nextRetry;
  bool drawable = false;
  bool probing = _silence.silent() && _silence.probe && _inFlight.count(*_silence.probe) > 0;
  if (!load.empty()) {
    const int64_t columns = std::min<int64_t>(load.maxX - load.minX + 1, int64_t{1} << z);
    for (int64_t y = load.minY; y <= load.maxY; ++y) {
      for (int64_t x = load.minX; x < load.minX + columns; ++x) {
        const TileId tile{z, load.wrapX(x), static_cast<int>(y)};
        auto state = _states.find(tile);
        if (state != _states.end() && state->second.status != TileStatus::failed) continue;
        if (_cache.contains(tile)) {
          _states[tile] = State{tile, TileStatus::loaded, now - Micros(_options.fadeIn)};
          drawable = true;
        } else if (_inFlight.count(tile)) {
          _states[tile] = State{tile, TileStatus::loading, {}};
        } else if (auto b = _backoff.find(tile); b != _backoff.end() && now < b->second.retryAt) {
          // Failed not long ago: shown as failed, asked for again when its delay is up.
          _states[tile] = State{tile, TileStatus::failed, {}};
          if (!nextRetry || b->second.retryAt < *nextRetry) nextRetry = b->second.retryAt;
        } else if (const bool waits = _silence.silent() && _source->asksServer(tile);
                   waits && (probing || now < _silence.probeAt)) {
          // Its server is silent: the tile waits for the probe's answer, shown as failed.
          _states[tile] = State{tile, TileStatus::failed, {}};
          if (!probing && (!nextRetry || _silence.probeAt < *nextRetry)) nextRetry = _silence.probeAt;
        } else {
          if (waits) {
            _silence.probe = tile;
            probing = true;
          }
          startLoad(tile);
        }
      }
    }
  }
  if (nextRetry) scheduleRetry(*nextRetry);
  return drawable;
}

Millis RasterTileLayer::retryDelayAfter(int failures) const {
  return std::min(_options.retryDelayMax, _options.retryDelay * (int64_t{1} << (failures - 1)));
}

void RasterTileLayer::scheduleRetry(TimePoint at) {
  if (_retryTimer && _retryTimer->active() && _retryTimerAt <= at) return;
  _retryTimerAt = at;
  const auto delay = std::chrono::ceil<Millis>(at - _clock->now());
  _retryTimer = _clock->singleShot(std::max(delay, Millis(1)), [this] {
    if (refreshTiles()) update();
  });
}

void RasterTileLayer::startLoad(const TileId& tile) {
  _states[tile] = State{tile, TileStatus::loading, {}};
  _inFlight.insert(tile);
  QPointer<RasterTileLayer> self(this);
  const quint64 generation = _generation;
  _source->load(tile, [self, generation, tile](Result<QImage> result) {
    if (self) self->settle(generation, tile, std::move(result));
  });
}

void RasterTileLayer::settle(quint64 generation, TileId tile, Result<QImage> result) {
  if (generation != _generation) return;  // a tile of a replaced source
  _inFlight.erase(tile);
  const bool wasProbe = _silence.probe && tile == *_silence.probe;
  if (wasProbe) _silence.probe.reset();
  auto it = _states.find(tile);
  const TimePoint now = _clock->now();
  if (!result.ok() && _source && _source->isUnanswered(*result.error())) {
    // The server's silence, not this tile's failure: the tile waits for the next probe
    // with the others. Only the first silence and a probe's own failure move the probe's
    // delay, not the other requests that were on their way.
    _cache.remove(tile);
    if (!_silence.silent() || wasProbe) {
      _silence.failures = std::min(_silence.failures + 1, 30);
      _silence.probeAt = now + Micros(retryDelayAfter(_silence.failures));
    }
    if (it != _states.end()) {
      it->second.status = TileStatus::failed;
      scheduleRetry(_silence.probeAt);
    }
    emit tileSettled();  // no frame: as for any failed tile, below
    return;
  }
  // The server's answer ends its silence, and the tiles that waited for it are asked for
  // now. A tile read without it tells nothing of the server.
  const bool silenceEnded = _silence.silent() && _source && _source->asksServer(tile);
  if (silenceEnded) {
    _silence = {};
  } else if (wasProbe && _silence.silent()) {
    scheduleRetry(_silence.probeAt);  // its file came meanwhile: the next probe is another tile
  }
  bool drawable = false;
  if (result.ok()) {
    _backoff.erase(tile);
    _cache.put(tile, std::move(result).value());
    if (it != _states.end()) it->second = State{it->second.tile, TileStatus::loaded, now};
    drawable = true;
  } else {
    // Never cached; asked for again once its delay is up.
    _cache.remove(tile);
    if (_backoff.size() >= kMaxBackoffEntries) {
      std::erase_if(_backoff, [now](const auto& entry) { return entry.second.retryAt <= now; });
    }
    Backoff& b = _backoff[tile];
    b.failures = std::min(b.failures + 1, 30);
    b.retryAt = now + Micros(retryDelayAfter(b.failures));
    if (it != _states.end()) {
      it->second.status = TileStatus::failed;
      scheduleRetry(b.retryAt);
    }
    // A loading tile draws nothing, and neither does a failed one: no frame for it, so a
    // server that keeps failing costs the still window no drawing.
  }
  if (silenceEnded && refreshTiles()) drawable = true;
  if (drawable) update();
  emit tileSettled();
}

double RasterTileLayer::opacityOf(const State& state) const {
  if (_options.fadeIn.count() <= 0) return 1.0;
  const double elapsed = std::chrono::duration<double, std::milli>(_clock->now() - state.loadedAt).count();
  return std::clamp(elapsed / static_cast<double>(_options.fadeIn.count()), 0.0, 1.0);
}

QSGNode* RasterTileLayer::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* root = static_cast<TileRootNode*>(old);
  if (!root) root = new TileRootNode;
  if (_dropNodes) {
    root->dropAll();
    _dropNodes = false;
  }
  std::vector<TilePlacement>& visible = _framePlacements;
  visible.clear();
  if (canvas() && _source) planVisibleTiles(canvas()->camera(), _options.grid, visible);

  const uint64_t frame = ++root->frame;
  bool fading = false;
  bool evicted = false;
  for (const TilePlacement& p : visible) {
    auto state = _states.find(p.tile);
    if (state == _states.end() || state->second.status != TileStatus::loaded) continue;
    const PlacedTile nodeKey{p.tile, p.unwrappedX};
    auto entry = root->tiles.find(nodeKey);
    if (entry == root->tiles.end()) {
      const QImage image = _cache.get(p.tile);
      if (image.isNull()) {  // pushed out of the memory cache: load it again
        _states.erase(state);
        evicted = true;
        continue;
      }
      auto* opacity = new QSGOpacityNode;
      auto* texture = new QSGSimpleTextureNode;
      texture->setTexture(window()->createTextureFromImage(image));
      texture->setOwnsTexture(true);
      texture->setFiltering(QSGTexture::Linear);
      opacity->appendChildNode(texture);
      root->appendChildNode(opacity);
      entry = root->tiles.emplace(nodeKey, TileRootNode::Entry{opacity, texture, frame}).first;
    }
    entry->second.frame = frame;
    entry->second.texture->setRect(QRectF(p.rect.x, p.rect.y, p.rect.width, p.rect.height));
    const double opacity = opacityOf(state->second);
    entry->second.opacity->setOpacity(opacity);
    fading = fading || opacity < 1.0;
  }
  for (auto it = root->tiles.begin(); it != root->tiles.end();) {
    if (it->second.frame == frame) {
      ++it;
      continue;
    }
    root->removeChildNode(it->second.opacity);
    delete it->second.opacity;
    it = root->tiles.erase(it);
  }
  if (evicted) {
    QMetaObject::invokeMethod(
        this, [this] { if (refreshTiles()) update(); }, Qt::QueuedConnection);
  }
  if (fading) {
    // Next fade step on the layer's clock, scheduled from the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!_fadeTimer || !_fadeTimer->active()) _fadeTimer = _clock->singleShot(Millis(16), [this] { update(); });
        },
        Qt::QueuedConnection);
  }
  return root;
}

}  // namespace mapview
