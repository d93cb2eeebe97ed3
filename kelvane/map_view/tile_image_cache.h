#pragma once
// Decoded tile images in memory, by tile, bounded by their size in bytes: the least
// recently used images go first once the bound is passed. The images of one source (a
// layer drops them all when its source changes). Event loop only.

#include <list>
#include <unordered_map>

#include <QImage>

#include "kelvane/map_view/map_camera.h"

namespace mapview {

class TileImageCache {
 public:
  explicit TileImageCache(qint64 maxBytes) : _maxBytes(maxBytes) {}

  // The image, marked as just used; a null image when absent.
  QImage get(const TileId& key) {
    auto it = _index.find(key);
    if (it == _index.end()) return {};
    _order.splice(_order.begin(), _order, it->second);
    return it->second->image;
  }
  bool contains(const TileId& key) const { return _index.count(key) != 0; }

  // An image larger than the whole bound is not kept.
  void put(const TileId& key, QImage image) {
    remove(key);
    const qint64 bytes = image.sizeInBytes();
    if (bytes > _maxBytes || image.isNull()) return;
    _order.push_front({key, std::move(image), bytes});
    _index.emplace(key, _order.begin());
    _bytes += bytes;
    while (_bytes > _maxBytes && !_order.empty()) remove(_order.back().key);
  }
  void remove(const TileId& key) {
    auto it = _index.find(key);
    if (it == _index.end()) return;
    _bytes -= it->second->bytes;
    _order.erase(it->second);
    _index.erase(it);
  }
  void clear() {
    _order.clear();
    _index.clear();
    _bytes = 0;
  }

  qint64 bytes() const { return _bytes; }
  qint64 maxBytes() const { return _maxBytes; }
  size_t size() const { return _index.size(); }

 private:
  struct Entry {
    TileId key;
    QImage image;
    qint64 bytes;
  };
  qint64 _maxBytes;
  qint64 _bytes = 0;
  std::list<Entry> _order;  // most recent first
  std::unordered_map<TileId, std::list<Entry>::iterator, TileIdHash> _index;
};

}  // namespace mapview
