#pragma once
// The map view's and the base map's picture tests: a window on the offscreen platform
// holding a MapCanvas with the station's zoom limits, whose base layer is the station's
// base-map source served by a local tile server. Each tile's colour encodes its set,
// zoom, column and row, so a grabbed pixel tells which tile is drawn there. The library
// brings the tests' main too (a QGuiApplication on the offscreen platform).

#include <memory>

#include <QImage>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "kelvane/app/map/base_map/base_map_tile_source.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "testkit/http/local_http_server.h"
#include "kelvane/map_view/map_canvas.h"
#include "kelvane/map_view/raster_tile_layer.h"
#include "testkit/http/tile_png.h"

namespace mapview::testing {

// Opaque and distinct for neighbouring tiles of both sets.
QRgb tileColour(MapTileLayerType layer, int z, int x, int y);
// The grabbed pixel as a tile's colour is compared: its alpha set.
inline QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000; }
// The tile whose upper left corner the base-map tests centre the camera on.
constexpr int kZ = 10, kX = 600, kY = 400;
// Parses "/ArcGIS/rest/services/<set>/MapServer/tile/{z}/{y}/{x}".
bool parseTilePath(const QByteArray& path, MapTileLayerType& layer, TileId& tile);

class MapWindowTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 512;

  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<BaseMapTileSource> sourceFor(MapTileLayerType layer);
  // Centres the camera on the corner shared by tiles (x - 1, y - 1) and (x, y) at zoom z,
  // so that tile (x, y) fills the lower right quarter of the window.
  void centreOnCorner(int z, int x, int y);
  // Waits (bounded) until every visible tile has loaded or failed, then renders.
  bool waitSettled();
  QImage grab();
  int requestsFor(MapTileLayerType layer, int z, int x, int y) const;

  LocalHttpServer server;
  QTemporaryDir folder;
  FakeClock clock;
  std::shared_ptr<TileHttpClient> http;
  std::shared_ptr<TileDecoding> decoding = std::make_shared<TileDecoding>();
  std::unique_ptr<QQuickWindow> window;
  MapCanvas* canvas = nullptr;
  RasterTileLayer* tiles = nullptr;
  // Per-path answers that replace the coloured tile (once each when `once` is set).
  struct Override {
    HttpTestResponse response;
    bool once = false;
  };
  QHash<QByteArray, Override> overrides;
};

}  // namespace mapview::testing
