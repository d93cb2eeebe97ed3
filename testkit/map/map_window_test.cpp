/*
 * Runs a real MapCanvas in a window against a local HTTP server that paints each tile when it is
 * asked for. SetUp installs the server's fallback, which looks in `overrides` first and otherwise
 * answers a tile path with a PNG in that tile's colour, then builds the window, the canvas and its
 * raster layer. Sources from sourceFor point at this server, so it must be listening before one is
 * made. After a camera move, waitSettled belongs before grab, or the picture may lack tiles.
 */
#include "testkit/map/map_window_test.h"

#include <QBuffer>
#include <QGuiApplication>

#include "kelvane/app/map/base_map/station_zoom_limits.h"
#include "kelvane/map_view/map_camera.h"

namespace mapview::testing {

// Red keeps the sets apart: 0 to 127 for satellite, 128 to 255 otherwise. Satellite tile z 10, x
// 600, y 400 gives (126, 14, 230); the street map's differs only in red, 254.
QRgb tileColour(MapTileLayerType layer, int z, int x, int y) {
  const int set = layer == MapTileLayerType::satellite ? 0 : 128;
  return qRgb((x * 53 + z * 7) % 128 + set, (y * 71 + 30) % 256, (x * 13 + y * 29 + z * 3) % 256);
}


bool parseTilePath(const QByteArray& path, MapTileLayerType& layer, TileId& tile) {
  const QList<QByteArray> parts = path.split('/');
  // "", ArcGIS, rest, services, <set>, MapServer, tile, z, y, x
  if (parts.size() != 10) return false;
  if (parts[4] == "World_Imagery") {
    layer = MapTileLayerType::satellite;
  } else if (parts[4] == "World_Street_Map") {
    layer = MapTileLayerType::openStreetMap;
  } else {
    return false;
  }
  // The path puts the row before the column, so the last two parts swap: tile/10/400/600 is z 10,
  // x 600, y 400. A part that is no number becomes 0 and is not refused.
  tile = {parts[7].toInt(), parts[9].toInt(), parts[8].toInt()};
  return true;
}

void MapWindowTest::SetUp() {
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(folder.isValid());
  server.setFallback([this](const HttpTestRequest& request) {
    auto special = overrides.find(request.path);
    if (special != overrides.end()) {
      HttpTestResponse answer = special->response;
      // `special` is invalid after the erase, hence the copy of the response above.
      if (special->once) overrides.erase(special);
      return answer;
    }
    MapTileLayerType layer;
    TileId tile;
    if (!parseTilePath(request.path, layer, tile)) return HttpTestResponse::withStatus(404);
    HttpTestResponse ok = HttpTestResponse::ok(tilePng(tileColour(layer, tile.z, tile.x, tile.y)));
    ok.contentType = "image/png";
    return ok;
  });
  http = std::make_shared<TileHttpClient>(clock, kMaxMapTileBodyBytes);

  window = std::make_unique<QQuickWindow>();
  window->resize(kSize, kSize);
  canvas = new MapCanvas(window->contentItem());
  canvas->setSize({kSize, kSize});
  canvas->setMinZoom(kStationMinZoom);
  canvas->setMaxZoom(kStationMaxZoom);
  canvas->setClock(clock);
  tiles = new RasterTileLayer;
  tiles->setClock(clock);
  TileLayerOptions options;
  // Without a fade, a grabbed pixel is the tile's own colour and not a blend.
  options.fadeIn = Millis(0);
  tiles->setOptions(options);
  canvas->addLayer(tiles);
  window->show();
}

void MapWindowTest::TearDown() {
  // Items made with a parent item have no QObject parent: the canvas (and its layers) go
  // before the window and the clock.
  delete canvas;
  window.reset();
  http->close();
}

std::shared_ptr<BaseMapTileSource> MapWindowTest::sourceFor(MapTileLayerType layer) {
  const QString offline = folder.path() + QLatin1Char('/') + QLatin1String(mapTileLayerFolder(layer)) +
                          QStringLiteral("/{z}/{x}/{y}.jpg");
  return std::make_shared<BaseMapTileSource>(layer, offline, http, decoding, server.origin());
}

void MapWindowTest::centreOnCorner(int z, int x, int y) {
  canvas->move(unproject({x * kTileSizePx, y * kTileSizePx}, z), z);
}

bool MapWindowTest::waitSettled() {
  const bool settled = spinUntil([this] { return tiles->visibleSettled(); });
  // The last results are queued for the scene graph: let the window render them.
  QCoreApplication::processEvents();
  return settled;
}

QImage MapWindowTest::grab() { return window->grabWindow(); }

int MapWindowTest::requestsFor(MapTileLayerType layer, int z, int x, int y) const {
  // The placeholders are filled by name, so the template alone decides whether row or column comes
  // first.
  const QString url = mapTileUrlTemplate(layer, QString())
                          .replace(QStringLiteral("{z}"), QString::number(z))
                          .replace(QStringLiteral("{x}"), QString::number(x))
                          .replace(QStringLiteral("{y}"), QString::number(y));
  return server.requestCount(url.toLatin1());
}

}  // namespace mapview::testing

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is constructed, so this must come
  // first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
