// A tile server that answers nothing at all: the base map asks it for one tile at a time,
// at the delays of a failing tile, and for every missing tile at once when it answers.
#include <QDir>
#include <QFile>

#include "testkit/map/map_window_test.h"

namespace silent_server_test {
using namespace mapview;
using namespace mapview::testing;

namespace {

// The base map's source, with the layer's requests to it counted on their way.
class CountedSource : public MapTileSource {
 public:
  explicit CountedSource(std::shared_ptr<MapTileSource> inner) : _inner(std::move(inner)) {}
  QString key() const override { return _inner->key(); }
  void load(TileId tile, std::function<void(Result<QImage>)> done) override {
    ++loads;
    _inner->load(tile, std::move(done));
  }
  bool isUnanswered(const ZeError& failure) const override { return _inner->isUnanswered(failure); }
  bool asksServer(const TileId& tile) const override { return _inner->asksServer(tile); }

  int loads = 0;

 private:
  std::shared_ptr<MapTileSource> _inner;
};

class SilentServer : public MapWindowTest {
 protected:
  // The map over a server that refuses every connection, its first requests refused too
  // (the visible tiles and those loaded ahead).
  void showTheMapWhileTheServerIsSilent() {
    server.refuseConnections();
    counted = std::make_shared<CountedSource>(sourceFor(MapTileLayerType::satellite));
    centreOnCorner(kZ, kX, kY);
    tiles->setSource(counted);
    ASSERT_TRUE(waitSettled());
    spinUntil([] { return false; }, 300);
  }

  std::shared_ptr<CountedSource> counted;
};

TEST_F(SilentServer, IsAskedForOneTileARoundAndForEveryMissingTileOnceItAnswers) {
  ASSERT_NO_FATAL_FAILURE(showTheMapWhileTheServerIsSilent());
  // The first requests go out together, before anything is known of the server: the
  // visible tiles and those around them.
  const int first = counted->loads;
  ASSERT_GT(first, 4);
  EXPECT_EQ(tiles->loadedVisibleTiles(), 0);

  // Each round, when the delay is up (1, 2, 4, 8 s), asks for one tile, however often the
  // map refreshes meanwhile.
  Millis delay = tiles->options().retryDelay;
  for (int round = 1; round <= 4; ++round, delay *= 2) {
    SCOPED_TRACE(round);
    clock.advance(delay - Millis(1));
    canvas->move(canvas->camera().centre(), kZ);
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(counted->loads, first + round - 1);
    clock.advance(Millis(1));
    ASSERT_TRUE(spinUntil([&] { return counted->loads >= first + round; }));
    for (int i = 0; i < 5; ++i) {
      spinUntil([] { return false; }, 50);
      canvas->move(canvas->camera().centre(), kZ);
    }
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(counted->loads, first + round);
  }

  // Back: the next probe is answered, and every other missing tile follows at once,
  // without waiting for any delay.
  ASSERT_TRUE(server.listenAgain());
  clock.advance(delay);
  ASSERT_TRUE(spinUntil([&] { return tiles->loadedVisibleTiles() == 4; }));
  spinUntil([&] { return static_cast<int>(server.requests().size()) == first; }, 3000);
  EXPECT_EQ(static_cast<int>(server.requests().size()), first);  // each tile once
  EXPECT_EQ(counted->loads, first + 4 + first);
  ASSERT_TRUE(waitSettled());
  const QImage shot = grab();
  EXPECT_EQ(pixel(shot, 128, 128), tileColour(MapTileLayerType::satellite, kZ, kX - 1, kY - 1));
  EXPECT_EQ(pixel(shot, 384, 128), tileColour(MapTileLayerType::satellite, kZ, kX, kY - 1));
  EXPECT_EQ(pixel(shot, 128, 384), tileColour(MapTileLayerType::satellite, kZ, kX - 1, kY));
  EXPECT_EQ(pixel(shot, 384, 384), tileColour(MapTileLayerType::satellite, kZ, kX, kY));
}

// Flying offline: the tiles of a downloaded area come from their files while the server
// stays silent, without waiting for its next probe, and they do not end its silence.
TEST_F(SilentServer, TilesOnDiskAreShownWithoutWaitingForIt) {
  ASSERT_NO_FATAL_FAILURE(showTheMapWhileTheServerIsSilent());
  const int first = counted->loads;

  // Beyond the tiles loaded ahead: never asked for yet.
  const QString dir = folder.path() + QStringLiteral("/satellite/%1/%2").arg(kZ).arg(kX + 2);
  ASSERT_TRUE(QDir().mkpath(dir));
  QFile out(dir + QStringLiteral("/%1.jpg").arg(kY));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(tilePng(0xFF00FF7F));
  out.close();
  centreOnCorner(kZ, kX + 2, kY);
  ASSERT_TRUE(spinUntil([&] { return tiles->status({kZ, kX + 2, kY}) == RasterTileLayer::TileStatus::loaded; }));
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(pixel(grab(), 384, 384), 0xFF00FF7Fu);
  EXPECT_EQ(counted->loads, first + 1);  // the file alone
  EXPECT_EQ(tiles->status({kZ, kX + 2, kY - 1}), RasterTileLayer::TileStatus::failed);  // waits for the server

  // Still silent: the next round asks the server for one tile.
  clock.advance(tiles->options().retryDelay);
  ASSERT_TRUE(spinUntil([&] { return counted->loads == first + 2; }));
  spinUntil([] { return false; }, 300);
  EXPECT_EQ(counted->loads, first + 2);
}

}  // namespace
}  // namespace silent_server_test
