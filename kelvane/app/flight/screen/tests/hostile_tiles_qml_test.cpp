// The main flight screen over the real station while its tile server is hostile: every
// satellite tile is one of a 12 MB PNG whose pixel data inflates to some 12 GB, junk
// bodies of 10 MB (ended by the close) and 15 MB (announced), and a PNG under the body
// bound that still inflates a thousandfold. The station runs on as if the server simply
// failed: no turn of its event loop takes long and the aircraft keeps getting its
// heartbeats, every such tile settles as failed at once and is asked for again only
// after its back-off, and no body is read far past its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "kelvane/map_view/raster_tile_layer.h"
#include "kelvane/terrain/tile_servers.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/http/tile_png.h"
#include "testkit/station/flight_station.h"
#include "zelkora/types/manet/heartbeat_gen.h"

namespace {

const QByteArray& bomb() {
  static const QByteArray bytes = inflatingTilePng(12'000'000);
  return bytes;
}
const QByteArray& boundedBomb() {
  static const QByteArray bytes = inflatingTilePng(kMaxMapTileBodyBytes - 64 * 1024);
  return bytes;
}
const QByteArray& junk(qsizetype size, char fill) {
  static std::map<qsizetype, QByteArray> made;
  auto [it, fresh] = made.try_emplace(size);
  if (fresh) it->second = QByteArray(size, fill);
  return it->second;
}

// "", ArcGIS, rest, services, <set>, MapServer, tile, z, y, x
HttpTestResponse hostileTile(const HttpTestRequest& request) {
  const QList<QByteArray> parts = request.path.split('/');
  if (parts.size() != 10 || parts[4] != "World_Imagery") return stationTile(request);
  switch ((parts[9].toInt() + 3 * parts[8].toInt()) % 4) {
    case 0: return HttpTestResponse::ok(bomb());
    case 1: return HttpTestResponse::closeDelimited(junk(10'000'000, 'j'));
    case 2: return HttpTestResponse::ok(junk(15'000'000, 'k'));
    default: return HttpTestResponse::ok(boundedBomb());
  }
}

size_t heartbeats(const AircraftPeer& peer) {
  return size_t(std::count_if(peer.received().begin(), peer.received().end(), [](const AircraftPeer::Received& r) {
    return r.messageClass == MessageClass::data && r.messageInfo.id == Heartbeat::messageId;
  }));
}

TEST(HostileTileServer, TheStationRunsOnWhileItsTilesInflateOrNeverEnd) {
  // As on a machine without a GPU driver, where painting waits on Qt's global pool.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  FlightStationOptions options;
  options.tiles = hostileTile;
  // The hostile bodies are made before the station starts, not while it waits for them.
  for (int kind = 0; kind < 4; ++kind) {
    const QByteArray path = "/ArcGIS/rest/services/World_Imagery/MapServer/tile/17/0/" + QByteArray::number(kind);
    (void)hostileTile({"GET", path, path, {}, {}});
  }
  FlightStation fs(options);
  const Status started = fs.start();
  ASSERT_TRUE(started.ok()) << started.error()->format();
  auto* tiles = qobject_cast<mapview::RasterTileLayer*>(findByName(findByName(fs.screen, "insetMap"), "baseTileLayer"));
  ASSERT_NE(tiles, nullptr);

  // Every turn of the loop is timed, in real time, while the tiles come and fail.
  qint64 longestTurnMs = 0;
  auto turn = [&] {
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    longestTurnMs = std::max(longestTurnMs, t.elapsed());
  };
  auto turnUntil = [&](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000) turn();
    return done();
  };
  ASSERT_TRUE(turnUntil([&] { return tiles->visibleSettled(); })) << "the visible tiles never settled";
  EXPECT_EQ(tiles->loadedVisibleTiles(), 0);
  ASSERT_TRUE(turnUntil([&] { return fs.tiles.openConnections() == 0; }));

  std::map<QByteArray, int> requests;
  auto countRequests = [&] {
    requests.clear();
    for (const HttpTestRequest& r : fs.tiles.requests())
      if (r.path.contains("World_Imagery")) ++requests[r.path];
    return requests;
  };
  const std::map<QByteArray, int> failed = countRequests();
  ASSERT_GE(failed.size(), 4u);
  // No body was read far past the bound: the server is left with most of each unsent.
  qint64 offered = 0;
  for (const auto& [path, n] : failed) offered += n * hostileTile({"GET", path, path, {}, {}}).body.size();
  EXPECT_LT(fs.tiles.bytesSent(), offered / 4) << "offered " << offered;
  // Failed tiles are not asked for again while the station's clock stands still.
  for (int i = 0; i < 20; ++i) turn();
  EXPECT_EQ(countRequests(), failed);

  // A second of station time: the heartbeats go on, and once the failed tiles' delay is
  // up they are asked for again, once each.
  const size_t beatsBefore = heartbeats(*fs.peer);
  for (int step = 0; step < 10; ++step) {
    fs.h.clock.advance(Millis(100));
    for (int i = 0; i < 5; ++i) turn();
  }
  ASSERT_TRUE(turnUntil([&] {
    countRequests();
    return std::all_of(failed.begin(), failed.end(), [&](const auto& f) { return requests[f.first] > f.second; });
  }));
  for (const auto& [path, n] : failed) EXPECT_EQ(requests[path], n + 1) << path.toStdString();
  ASSERT_TRUE(turnUntil([&] { return heartbeats(*fs.peer) > beatsBefore; }));
  EXPECT_LT(longestTurnMs, 2000) << "a turn of the event loop took " << longestTurnMs << " ms";
}

}  // namespace
