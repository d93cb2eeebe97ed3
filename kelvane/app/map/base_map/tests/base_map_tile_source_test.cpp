// The base-map tiles: what the source gives for each kind of answer, the layer key of
// the base-map switch, and the tile layer's keep, retry and switch behaviour over the
// source, checked on the pixels of the window.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QThreadPool>
#include <zlib.h>

#include "testkit/map/map_window_test.h"
#include "testkit/src/log_capture.h"

namespace base_map_tiles_test {
using namespace mapview;
using namespace mapview::testing;

namespace {

TEST(BaseMapLayerKey, NamesTheSetAndTheOfflineTemplate) {
  EXPECT_EQ(baseMapLayerKey(MapTileLayerType::satellite, "/d/map_tiles/satellite/{z}/{x}/{y}.jpg"),
            "local-first-satellite-/d/map_tiles/satellite/{z}/{x}/{y}.jpg");
  EXPECT_EQ(baseMapLayerKey(MapTileLayerType::openStreetMap, "/d/map_tiles/osm/{z}/{x}/{y}.jpg"),
            "local-first-openStreetMap-/d/map_tiles/osm/{z}/{x}/{y}.jpg");
}

QByteArray encoded(QSize size, const char* format, QImage::Format pixels = QImage::Format_RGB32) {
  QImage image(size, pixels);
  image.fill(0);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// The first bytes of a PNG whose header says 100000 x 100000, cut where its pixel data
// begins.
QByteArray pngHeaderOnly() {
  QByteArray bytes = encoded({256, 256}, "PNG");
  auto putWord = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  // IHDR's width and height are the big-endian words at bytes 16 and 20; its CRC-32 (of
  // the type and data, bytes 12 to 28) follows at 29.
  putWord(16, 100000);
  putWord(20, 100000);
  quint32 crc = 0xFFFFFFFF;
  for (int i = 12; i < 29; ++i) {
    crc ^= static_cast<quint8>(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  putWord(29, ~crc);
  // Cut a few bytes into the pixel data: the header is all there is to read.
  return bytes.left(bytes.indexOf("IDAT") + 4 + 8);
}

QByteArray bigEndian(quint32 v) {
  QByteArray out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (24 - 8 * i));
  return out;
}

QByteArray zlibOf(const QByteArray& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  QByteArray out(qsizetype(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
            uLong(raw.size()), Z_BEST_COMPRESSION);
  out.resize(qsizetype(size));
  return out;
}

// A 256 x 256 PNG of the given colour type, bit depth and interlace whose pixel data
// inflates to `scanlineBytes` zero bytes (every filter byte 0, every pixel 0), with the
// extra chunks before it.
QByteArray pngOf(int colourType, int bitDepth, bool interlaced, qint64 scanlineBytes, QByteArray extra = {}) {
  QByteArray header = bigEndian(256) + bigEndian(256);
  header += char(bitDepth);
  header += char(colourType);
  header += QByteArray(2, '\0');
  header += char(interlaced ? 1 : 0);
  QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
  if (colourType == 3) png += pngChunk("PLTE", QByteArray(3, '\x40'));
  png += extra;
  return png + pngChunk("IDAT", zlibOf(QByteArray(scanlineBytes, '\0'))) + pngChunk("IEND", {});
}

// A zTXt chunk whose text inflates to that many bytes.
QByteArray compressedText(qint64 bytes) {
  return pngChunk("zTXt", QByteArray("Comment\0\0", 9) + zlibOf(QByteArray(bytes, 'a')));
}

// A progressive JPEG of 256 px: its scans refine the whole picture one after another.
QByteArray progressiveJpeg() {
  QImage image(256, 256, QImage::Format_RGB32);
  image.fill(0xFF336699);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  writer.write(image);
  return bytes;
}

// A progressive JPEG of 256 px with that many start-of-scan segments in all (the added
// ones empty).
QByteArray jpegOfScans(int scans) {
  QByteArray jpeg = progressiveJpeg();
  const int own = int(jpeg.count("\xff\xda"));
  const qsizetype sos = jpeg.indexOf("\xff\xda");
  const qsizetype length = (uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]);
  const QByteArray header = jpeg.mid(sos, 2 + length);
  QByteArray more;
  for (int i = own; i < scans; ++i) more += header;
  return jpeg.insert(jpeg.size() - 2, more);
}

struct DecodeCase {
  const char* name;
  QByteArray (*make)();  // made inside the test: image plugins need the application
  bool decoded;
  const char* errorNames;  // what the refusal says, when refused for its size
};

class TileImageDecoding : public ::testing::TestWithParam<DecodeCase> {};

// Only a 256 x 256 PNG or JPEG is a tile. Any other size is refused from the header,
// before a pixel is decoded (a huge image would cost its whole size in memory, twice);
// and so is any image whose decoding would take work far beyond a tile's: data that
// inflates past the image's own scanlines (the decoder would inflate all of it), text
// that inflates past its bound, more scans than a JPEG needs, a body past the bound.
TEST_P(TileImageDecoding, OnlyA256By256ImageIsATile) {
  const DecodeCase& c = GetParam();
  const Result<QImage> got = decodeTileImage(c.make());
  ASSERT_EQ(got.ok(), c.decoded) << (got.ok() ? std::string() : got.error()->format());
  if (got.ok()) {
    EXPECT_EQ(got->size(), QSize(256, 256));
    EXPECT_EQ(got->format(), QImage::Format_ARGB32_Premultiplied);
  } else if (*c.errorNames) {
    EXPECT_NE(got.error()->format().find(c.errorNames), std::string::npos) << got.error()->format();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TileImageDecoding,
    ::testing::Values(
        DecodeCase{"png_256", [] { return encoded({256, 256}, "PNG"); }, true, ""},
        DecodeCase{"jpeg_256", [] { return encoded({256, 256}, "JPEG"); }, true, ""},
        DecodeCase{"png_512", [] { return encoded({512, 512}, "PNG"); }, false, "512x512"},
        DecodeCase{"png_255_high", [] { return encoded({256, 255}, "PNG"); }, false, "256x255"},
        DecodeCase{"png_4800", [] { return encoded({4800, 4800}, "PNG", QImage::Format_Mono); }, false, "4800x4800"},
        DecodeCase{"header_of_a_huge_png", [] { return pngHeaderOnly(); }, false, "100000x100000"},
        DecodeCase{"bmp_256", [] { return encoded({256, 256}, "BMP"); }, false, "not a PNG or JPEG"},
        DecodeCase{"png_above_the_body_bound",
                   [] { return encoded({256, 256}, "PNG").leftJustified(kMaxMapTileBodyBytes + 1, '\0'); }, false,
                   "1048577 bytes is larger than the 1048576"},
        DecodeCase{"png_inflating_a_thousandfold", [] { return inflatingTilePng(512 * 1024); }, false,
                   "inflates past the 262400 bytes"},
        DecodeCase{"png_with_a_text_bomb",
                   [] { return pngOf(6, 8, false, 262400, compressedText(kMaxPngTextBytes + 1)); }, false,
                   "compressed text and colour profile inflate past"},
        DecodeCase{"png_with_text_within_bound", [] { return pngOf(6, 8, false, 262400, compressedText(1000)); },
                   true, ""},
        DecodeCase{"progressive_jpeg", [] { return progressiveJpeg(); }, true, ""},
        DecodeCase{"jpeg_of_101_scans", [] { return jpegOfScans(101); }, false, "101 scans, more than 100"}),
    [](const auto& info) { return std::string(info.param.name); });

// The pixel data of a PNG may inflate to its scanlines and not a byte more, for every
// colour type, bit depth and interlace: the bound is the image's own size (worked out
// here by hand: rows of a filter byte and packed pixels, pass by pass when interlaced).
struct ScanlineCase {
  const char* name;
  int colourType;
  int bitDepth;
  bool interlaced;
  qint64 scanlineBytes;
};

class PngScanlines : public ::testing::TestWithParam<ScanlineCase> {};

TEST_P(PngScanlines, InflateToTheImagesScanlinesAndNoMore) {
  const ScanlineCase& c = GetParam();
  const Result<QImage> exact = decodeTileImage(pngOf(c.colourType, c.bitDepth, c.interlaced, c.scanlineBytes));
  ASSERT_TRUE(exact.ok()) << exact.error()->format();
  EXPECT_EQ(exact->size(), QSize(256, 256));
  const Result<QImage> more = decodeTileImage(pngOf(c.colourType, c.bitDepth, c.interlaced, c.scanlineBytes + 1));
  ASSERT_FALSE(more.ok());
  EXPECT_NE(more.error()->format().find("inflates past the " + std::to_string(c.scanlineBytes) + " bytes"),
            std::string::npos)
      << more.error()->format();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngScanlines,
                         ::testing::Values(ScanlineCase{"grey_1", 0, 1, false, 256 * (1 + 32)},
                                           ScanlineCase{"grey_8", 0, 8, false, 256 * (1 + 256)},
                                           ScanlineCase{"palette_8", 3, 8, false, 256 * (1 + 256)},
                                           ScanlineCase{"grey_alpha_8", 4, 8, false, 256 * (1 + 512)},
                                           ScanlineCase{"rgb_8", 2, 8, false, 256 * (1 + 768)},
                                           ScanlineCase{"rgba_16", 6, 16, false, 256 * (1 + 2048)},
                                           // Adam7 passes of 32, 32, 64, 64, 128, 128 and 256
                                           // columns by 32, 32, 32, 64, 64, 128 and 128 rows.
                                           ScanlineCase{"grey_1_interlaced", 0, 1, true, 8672},
                                           ScanlineCase{"rgba_8_interlaced", 6, 8, true, 262624}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadAnswer {
  const char* name;
  HttpTestResponse response;
};

class BaseMapSourceFailures : public MapWindowTest, public ::testing::WithParamInterface<BadAnswer> {};

// Every answer that is not a tile image is a failed tile: nothing cached, the light-grey
// background where it would be, and no crash.
TEST_P(BaseMapSourceFailures, FailedTileShowsTheBackground) {
  const QByteArray path = "/ArcGIS/rest/services/World_Imagery/MapServer/tile/10/400/600";
  overrides[path] = {GetParam().response};
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(tiles->status({kZ, kX, kY}), RasterTileLayer::TileStatus::failed);
  EXPECT_EQ(tiles->status({kZ, kX - 1, kY - 1}), RasterTileLayer::TileStatus::loaded);
  const QImage shot = grab();
  EXPECT_EQ(pixel(shot, 384, 384), kMapBackground);
  EXPECT_EQ(pixel(shot, 128, 128), tileColour(MapTileLayerType::satellite, kZ, kX - 1, kY - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BaseMapSourceFailures,
    ::testing::Values(BadAnswer{"not_found", HttpTestResponse::withStatus(404)},
                      BadAnswer{"server_error", HttpTestResponse::withStatus(500, "oops")},
                      BadAnswer{"html_body", HttpTestResponse::ok("<html>rate limited</html>")},
                      BadAnswer{"truncated_png", HttpTestResponse::ok(tilePng(0xFF112233).left(60))},
                      BadAnswer{"empty_body", HttpTestResponse::ok({})},
                      BadAnswer{"png_of_4800_px", HttpTestResponse::ok(encoded({4800, 4800}, "PNG", QImage::Format_Mono))},
                      BadAnswer{"cut_connection", HttpTestResponse::truncated(tilePng(0xFF112233), 10)}),
    [](const auto& info) { return std::string(info.param.name); });

using BaseMapTiles = MapWindowTest;

TEST_F(BaseMapTiles, FailedTileIsFetchedAgainWhenItComesBackIntoView) {
  const QByteArray path = "/ArcGIS/rest/services/World_Imagery/MapServer/tile/10/400/600";
  overrides[path] = {HttpTestResponse::withStatus(503), true};
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(pixel(grab(), 384, 384), kMapBackground);
  EXPECT_EQ(requestsFor(MapTileLayerType::satellite, kZ, kX, kY), 1);
  EXPECT_FALSE(tiles->cache().contains(TileId{kZ, kX, kY}));

  // Still in view: not retried at every frame.
  canvas->move(canvas->camera().centre(), kZ);
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(requestsFor(MapTileLayerType::satellite, kZ, kX, kY), 1);

  // Out of view (though inside the keep margin) and back at once: not asked for again
  // before its delay is up; then fetched again and drawn.
  centreOnCorner(kZ, kX - 2, kY);
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(tiles->status({kZ, kX, kY}), RasterTileLayer::TileStatus::none);
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(requestsFor(MapTileLayerType::satellite, kZ, kX, kY), 1);
  clock.advance(tiles->options().retryDelay);
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(requestsFor(MapTileLayerType::satellite, kZ, kX, kY), 2);
  EXPECT_EQ(pixel(grab(), 384, 384), tileColour(MapTileLayerType::satellite, kZ, kX, kY));
}

// A tile that fails changes no pixel (it drew nothing while it loaded): the window
// draws no frame for it, nor for its retries that fail again, so a server that keeps
// failing costs the still map nothing.
TEST_F(BaseMapTiles, AFailedTileDrawsNoFrame) {
  const QByteArray path = "/ArcGIS/rest/services/World_Imagery/MapServer/tile/10/400/600";
  overrides[path] = {HttpTestResponse::held()};
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(spinUntil([&] {
    return server.heldCount() == 1 && tiles->loadedVisibleTiles() == 3;
  }));
  int frames = 0;
  QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&frames] { ++frames; },
                   Qt::QueuedConnection);
  // The frames of the three loaded tiles are over once no frame comes for a while.
  for (int seen = -1; seen != frames;) {
    seen = frames;
    spinUntil([] { return false; }, 300);
  }
  const int before = frames;
  server.releaseHeld(HttpTestResponse::withStatus(503));
  ASSERT_TRUE(waitSettled());
  spinUntil([] { return false; }, 300);
  EXPECT_EQ(tiles->status({kZ, kX, kY}), RasterTileLayer::TileStatus::failed);
  EXPECT_EQ(frames, before);

  // Each retry is due after 1, 2 and 4 s; the clock is moved no further, so that the
  // request's own time-out does not end it before the server answers.
  overrides[path] = {HttpTestResponse::withStatus(503)};
  for (int retry = 1; retry <= 3; ++retry) {
    clock.advance(tiles->options().retryDelay * (1 << (retry - 1)));
    ASSERT_TRUE(spinUntil([&] { return requestsFor(MapTileLayerType::satellite, kZ, kX, kY) == 1 + retry; }))
        << "retry " << retry;
    ASSERT_TRUE(waitSettled());
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(frames, before) << "retry " << retry;
  }
}

// A server that keeps failing a tile is asked for it again only after a delay that
// doubles from 1 s to a minute, however often the map refreshes meanwhile (it does at
// every aircraft position): the same for a tile in view and one loaded ahead beside it.
TEST_F(BaseMapTiles, ATileThatKeepsFailingIsAskedForWithGrowingDelays) {
  const TileId inView{kZ, kX, kY}, ahead{kZ, kX + 1, kY};  // the view is columns kX - 1 and kX
  for (const TileId& t : {inView, ahead}) {
    overrides[QByteArray("/ArcGIS/rest/services/World_Imagery/MapServer/tile/10/") + QByteArray::number(t.y) + "/" +
              QByteArray::number(t.x)] = {HttpTestResponse::withStatus(503)};
  }
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, kX, kY);
  auto bothFailed = [&] {
    return tiles->status(inView) == RasterTileLayer::TileStatus::failed &&
           tiles->status(ahead) == RasterTileLayer::TileStatus::failed;
  };
  // (time since the first failure in ms, requests by then): delays 1, 2, 4, 8, 16, 32,
  // then 60 s each.
  const std::pair<int, int> schedule[] = {{0, 1},       {999, 1},     {1000, 2},    {2999, 2},    {3000, 3},
                                          {7000, 4},    {15000, 5},   {31000, 6},   {63000, 7},   {122999, 7},
                                          {123000, 8},  {183000, 9}};
  int now = 0;
  for (const auto& [at, requests] : schedule) {
    clock.advance(Millis(at - now));
    now = at;
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(spinUntil(bothFailed, 5000)) << "at " << at;
      canvas->move(canvas->camera().centre(), kZ);  // a refresh
    }
    EXPECT_EQ(requestsFor(MapTileLayerType::satellite, kZ, inView.x, inView.y), requests) << "at " << at;
    EXPECT_EQ(requestsFor(MapTileLayerType::satellite, kZ, ahead.x, ahead.y), requests) << "at " << at;
  }
}

TEST_F(BaseMapTiles, KeptAndCachedTilesAreNotFetchedTwice) {
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(waitSettled());
  // One tile around the view is loaded ahead (its request may still be on its way when
  // the visible tiles have settled).
  spinUntil([&] { return requestsFor(MapTileLayerType::satellite, kZ, kX + 1, kY + 1) > 0; }, 3000);
  EXPECT_EQ(requestsFor(MapTileLayerType::satellite, kZ, kX + 1, kY + 1), 1);
  EXPECT_EQ(requestsFor(MapTileLayerType::satellite, kZ, kX + 2, kY), 0);
  // Away past the keep margin and back: drawn from the memory cache.
  centreOnCorner(kZ, kX + 8, kY);
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(tiles->status({kZ, kX, kY}), RasterTileLayer::TileStatus::none);
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(requestsFor(MapTileLayerType::satellite, kZ, kX, kY), 1);
  EXPECT_EQ(pixel(grab(), 384, 384), tileColour(MapTileLayerType::satellite, kZ, kX, kY));
}

TEST_F(BaseMapTiles, SwitchingTheSetShowsTheNewSetsTiles) {
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(pixel(grab(), 384, 384), tileColour(MapTileLayerType::satellite, kZ, kX, kY));

  // The street set has a tile of the offline cache: drawn from disk, no request.
  const QString file = folder.path() + "/osm/10/600/400.jpg";
  ASSERT_TRUE(QDir().mkpath(folder.path() + "/osm/10/600"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(tilePng(0xFF00FF7F));
  out.close();

  tiles->setSource(sourceFor(MapTileLayerType::openStreetMap));
  EXPECT_EQ(tiles->status({kZ, kX, kY}), RasterTileLayer::TileStatus::loading);  // old set's tiles dropped
  ASSERT_TRUE(waitSettled());
  const QImage shot = grab();
  EXPECT_EQ(pixel(shot, 384, 384), 0xFF00FF7Fu);
  EXPECT_EQ(requestsFor(MapTileLayerType::openStreetMap, kZ, kX, kY), 0);
  EXPECT_EQ(pixel(shot, 128, 128), tileColour(MapTileLayerType::openStreetMap, kZ, kX - 1, kY - 1));

  // The same set again (a rebuild with an equal key) keeps the tiles.
  tiles->setSource(sourceFor(MapTileLayerType::openStreetMap));
  EXPECT_EQ(tiles->status({kZ, kX, kY}), RasterTileLayer::TileStatus::loaded);
}

TEST_F(BaseMapTiles, LateResultsOfAReplacedSetAreIgnored) {
  overrides["/ArcGIS/rest/services/World_Imagery/MapServer/tile/10/400/600"] = {HttpTestResponse::held()};
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
  tiles->setSource(sourceFor(MapTileLayerType::openStreetMap));
  server.releaseHeld(HttpTestResponse::ok(tilePng(0xFFFF0000)));
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(pixel(grab(), 384, 384), tileColour(MapTileLayerType::openStreetMap, kZ, kX, kY));
}

// A rebuild hands the layer a new source object of the same set while tiles are on
// their way; the replaced object takes its requests with it, so the layer asks the new
// one for them and they still settle.
TEST_F(BaseMapTiles, AnEqualSetReplacedWhileTilesLoadStillSettlesThem) {
  overrides["/ArcGIS/rest/services/World_Imagery/MapServer/tile/10/400/600"] = {HttpTestResponse::held(), true};
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
  tiles->setSource(sourceFor(MapTileLayerType::satellite));  // the first object goes
  server.releaseHeld(HttpTestResponse::ok(tilePng(0xFFFF0000)));
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(tiles->status({kZ, kX, kY}), RasterTileLayer::TileStatus::loaded);
  EXPECT_EQ(pixel(grab(), 384, 384), tileColour(MapTileLayerType::satellite, kZ, kX, kY));
}

// Decodes that never return hold the base map's own two threads and nothing else:
// Qt's global pool, which painting waits on, still takes work at once and the window
// still draws; and when the decoding goes, it does not wait for them.
TEST_F(BaseMapTiles, DecodesThatNeverReturnHoldNeitherPaintingNorTheirOwnersEnd) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
    int left = 0;
  };
  auto gate = std::make_shared<Gate>();
  auto count = [gate](int Gate::*field) {
    std::lock_guard lock(gate->mutex);
    return (*gate).*field;
  };
  decoding = std::make_shared<TileDecoding>([gate](const QByteArray& bytes) -> Result<QImage> {
    std::unique_lock lock(gate->mutex);
    ++gate->entered;
    gate->changed.wait(lock, [&] { return gate->open; });
    ++gate->left;
    return decodeTileImage(bytes);
  });
  auto openGate = [gate] {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
  };
  // Should the end below wait for the decodes, this opens the gate after a while so
  // that the test fails instead of hanging.
  std::atomic<bool> endWaited{false};
  std::thread rescue([gate, openGate, &endWaited] {
    std::unique_lock lock(gate->mutex);
    if (!gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; })) {
      endWaited = true;
      gate->open = true;
      gate->changed.notify_all();
    }
  });

  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(spinUntil([&] { return count(&Gate::entered) >= 2; }));
  EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0) << "tile decodes hold threads of Qt's global pool";
  std::atomic<bool> ran{false};
  QThreadPool::globalInstance()->start([&ran] { ran = true; });
  EXPECT_TRUE(spinUntil([&] { return ran.load(); }, 3000)) << "Qt's global pool is held by tile decodes";
  EXPECT_FALSE(grab().isNull());
  EXPECT_FALSE(tiles->visibleSettled());

  tiles->setSource(nullptr);
  decoding.reset();  // the last holder: the decoding goes with two decodes running
  EXPECT_FALSE(endWaited.load());
  openGate();
  rescue.join();
  ASSERT_TRUE(spinUntil([&] { return count(&Gate::left) == count(&Gate::entered); }));
  EXPECT_EQ(count(&Gate::entered), 2);  // nothing queued behind them was started
}

TEST_F(BaseMapTiles, NewTilesFadeInOnTheClock) {
  TileLayerOptions options;
  options.fadeIn = Millis(100);
  tiles->setOptions(options);
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(pixel(grab(), 384, 384), kMapBackground);  // fully transparent at first
  QCoreApplication::processEvents();
  clock.advance(Millis(50));
  const QRgb half = pixel(grab(), 384, 384);
  EXPECT_NE(half, kMapBackground);
  EXPECT_NE(half, tileColour(MapTileLayerType::satellite, kZ, kX, kY));
  QCoreApplication::processEvents();
  clock.advance(Millis(60));
  EXPECT_EQ(pixel(grab(), 384, 384), tileColour(MapTileLayerType::satellite, kZ, kX, kY));
}

// A stored tile that is no tile image (cut short when it was copied, a server's error page
// stored as a tile, an empty file) is not the tile: it is fetched from the server and
// drawn, and the log names the file.
struct BrokenStoredTile {
  const char* name;
  QByteArray bytes;
};
void PrintTo(const BrokenStoredTile& c, std::ostream* os) { *os << c.name; }

class BrokenStoredTiles : public MapWindowTest, public ::testing::WithParamInterface<BrokenStoredTile> {};

TEST_P(BrokenStoredTiles, AreFetchedFromTheServerAndNamedInTheLog) {
  LogCapture log;
  const QString file = folder.path() + "/satellite/10/600/400.jpg";
  ASSERT_TRUE(QDir().mkpath(folder.path() + "/satellite/10/600"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(GetParam().bytes);
  out.close();
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(tiles->status({kZ, kX, kY}), RasterTileLayer::TileStatus::loaded);
  EXPECT_EQ(pixel(grab(), 384, 384), tileColour(MapTileLayerType::satellite, kZ, kX, kY));
  EXPECT_EQ(requestsFor(MapTileLayerType::satellite, kZ, kX, kY), 1);
  EXPECT_TRUE(log.contains(file.toStdString())) << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenStoredTiles,
    ::testing::Values(BrokenStoredTile{"truncated_jpeg", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + QByteArray(50, 0)},
                      BrokenStoredTile{"truncated_png", tilePng(0xFF112233).left(60)},
                      BrokenStoredTile{"error_page", "<html>502 Bad Gateway</html>"},
                      BrokenStoredTile{"empty_file", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace base_map_tiles_test
