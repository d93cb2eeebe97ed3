// Tile memory while the map pans across 10 000 tiles: the layer's decoded-image cache
// never holds more than its byte bound. The figures (cache bytes, the process's resident
// memory) are printed and recorded as test properties; only the bound is asserted, since
// the resident size depends on the allocator and the platform.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_set>

#include "testkit/map/map_window_test.h"

using namespace mapview;
using namespace mapview::testing;

namespace {

// The process's resident set now and at its peak, in KiB (0 where /proc has no figure).
struct Resident {
  long nowKb = 0;
  long peakKb = 0;
};

Resident resident() {
  Resident r;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) r.nowKb = std::stol(line.substr(6));
    if (line.rfind("VmHWM:", 0) == 0) r.peakKb = std::stol(line.substr(6));
  }
  return r;
}

// Decoded tiles as the network source gives them (256 px, 32 bits a pixel), made in
// memory so that the walk measures the layer and not the decoder; answers come later on
// the event loop, as the contract says.
class MemorySource : public MapTileSource {
 public:
  QString key() const override { return QStringLiteral("memory"); }
  void load(TileId tile, std::function<void(Result<QImage>)> done) override {
    distinct.insert((quint64(tile.z) << 56) | (quint64(tile.x) << 28) | quint64(tile.y));
    ++loads;
    QMetaObject::invokeMethod(
        &_context,
        [tile, done = std::move(done)] {
          QImage image(kTileSizePx, kTileSizePx, QImage::Format_RGB32);
          image.fill(tileColour(MapTileLayerType::satellite, tile.z, tile.x, tile.y));
          done(std::move(image));
        },
        Qt::QueuedConnection);
  }

  std::unordered_set<quint64> distinct;
  size_t loads = 0;

 private:
  QObject _context;  // queued answers go with the source
};

using TileMemory = MapWindowTest;

TEST_F(TileMemory, TheImageCacheStaysInsideItsBoundWhilePanningAcross10000Tiles) {
  TileLayerOptions options;
  options.fadeIn = Millis(0);  // the default byte bound
  tiles->setOptions(options);
  auto source = std::make_shared<MemorySource>();
  tiles->setSource(source);
  constexpr int kZoom = 17, kFirstX = 70000, kFirstY = 45000, kColumns = 100;
  const Resident before = resident();
  Resident halfway;  // at 5 000 tiles: the figure at the end should be about the same
  qint64 peakCacheBytes = 0;
  size_t peakCachedTiles = 0;
  int steps = 0;
  // Along rows of 100 tiles, one tile a step, each row two tiles (a window's height)
  // below the last, turning at the ends, until 10 000 different tiles have loaded.
  for (int row = 0; source->distinct.size() < 10000; row += 2) {
    for (int i = 0; i < kColumns; ++i, ++steps) {
      const int column = (row / 2) % 2 == 0 ? i : kColumns - 1 - i;
      const ScreenPoint world{(kFirstX + column + 0.5) * kTileSizePx, (kFirstY + row + 0.5) * kTileSizePx};
      canvas->move(unproject(world, kZoom), kZoom);
      ASSERT_TRUE(spinUntil([&] { return tiles->visibleSettled(); }, 5000)) << "step " << steps;
      if (steps % 10 == 0) {
        (void)grab();  // a frame, so that the tile textures exist as on a screen
      } else {
        QCoreApplication::processEvents();
      }
      peakCacheBytes = std::max(peakCacheBytes, tiles->cache().bytes());
      peakCachedTiles = std::max(peakCachedTiles, tiles->cache().size());
      ASSERT_LE(tiles->cache().bytes(), tiles->cache().maxBytes()) << "step " << steps;
      if (halfway.nowKb == 0 && source->distinct.size() >= 5000) halfway = resident();
    }
  }
  const Resident after = resident();
  std::printf("tile memory: %zu tiles (%zu loads) in %d steps; cache peak %lld bytes (%zu tiles) of %lld; "
              "resident %ld KiB before, %ld KiB at 5 000 tiles, %ld KiB after, peak %ld KiB\n",
              source->distinct.size(), source->loads, steps, static_cast<long long>(peakCacheBytes), peakCachedTiles,
              static_cast<long long>(tiles->cache().maxBytes()), before.nowKb, halfway.nowKb, after.nowKb,
              after.peakKb);
  RecordProperty("distinct_tiles", static_cast<int>(source->distinct.size()));
  RecordProperty("cache_peak_bytes", std::to_string(peakCacheBytes));
  RecordProperty("rss_before_kib", std::to_string(before.nowKb));
  RecordProperty("rss_halfway_kib", std::to_string(halfway.nowKb));
  RecordProperty("rss_after_kib", std::to_string(after.nowKb));
  RecordProperty("rss_peak_kib", std::to_string(after.peakKb));
  EXPECT_GE(source->distinct.size(), 10000u);
}

}  // namespace
