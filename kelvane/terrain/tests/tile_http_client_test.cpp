/*
 * Drives the client against a local HTTP server and pins down which outcomes are values and which
 * are errors, and of which kind. A test registers its routes first, then either runs get() to its
 * end with spinTask or holds it in a Background, so that it can act while the request hangs.
 * Time-outs run on the fake clock, so a test that never advances it gives the 3000 ms limit no
 * chance to interfere.
 */
#include "kelvane/terrain/tile_http_client.h"

#include <gtest/gtest.h>

#include "testkit/src/fake_clock.h"
#include "testkit/http/local_http_server.h"
#include "kelvane/terrain/tests/terrain_test_support.h"
#include "kelvane/terrain/tile_servers.h"

namespace {

class TileHttpClientTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so url() is not used there with a
  // server that failed to start.
  void SetUp() override { ASSERT_TRUE(server.start()); }
  QUrl url(const char* path) const { return QUrl(server.origin() + path); }

  // The client keeps a reference to this clock, so the clock must outlive it; the clients are
  // locals of the test bodies and let go first.
  FakeClock clock;
  LocalHttpServer server;
};

TEST_F(TileHttpClientTest, StatusAndBodyAreAnswersNotErrors) {
  auto client = std::make_shared<TileHttpClient>(clock, kMaxElevationTileBodyBytes);
  server.route("/ok", HttpTestResponse::ok("tile bytes"));
  server.route("/missing", HttpTestResponse::withStatus(404, "nope"));
  server.route("/broken", HttpTestResponse::withStatus(500));

  struct Case {
    const char* path;
    int status;
  };
  for (const Case c : {Case{"/ok", 200}, Case{"/missing", 404}, Case{"/broken", 500}}) {
    SCOPED_TRACE(c.path);
    auto r = spinTask(TileHttpClient::get(client, url(c.path), Millis(3000)));
    ASSERT_TRUE(r.finished);
    // ok() speaks of the transport alone: get() lets the 404 and 500 errors of the reply through
    // as values, and the status carries the verdict.
    ASSERT_TRUE(r.value->ok()) << r.value->error()->format();
    EXPECT_EQ((*r.value)->status, c.status);
  }
  auto ok = spinTask(TileHttpClient::get(client, url("/ok"), Millis(3000)));
  EXPECT_EQ((*ok.value)->body, "tile bytes");
  EXPECT_EQ(server.requests().back().headers.value("user-agent"), kTileClientUserAgent);
}

TEST_F(TileHttpClientTest, HeldAnswerTimesOutOnTheInjectedClock) {
  auto client = std::make_shared<TileHttpClient>(clock, kMaxElevationTileBodyBytes);
  server.route("/slow", HttpTestResponse::held());
  Background<Result<TileHttpAnswer>> get(TileHttpClient::get(client, url("/slow"), Millis(3000)));
  // Once the server holds the request, get() has armed its timer, so the advances below count from
  // zero: 2999 ms must leave it running, and 1 ms more reaches the limit of 3000.
  ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
  clock.advance(Millis(2999));
  EXPECT_FALSE(get.finished());
  clock.advance(Millis(1));
  ASSERT_TRUE(get.waitFinished());
  ASSERT_FALSE(get.value().ok());
  // The error must carry both marks: a time-out before any header is still a TimeoutError, with
  // the server's silence added to it.
  EXPECT_TRUE(isTimeoutError(get.value().error()));
  EXPECT_TRUE(TileHttpClient::isUnanswered(*get.value().error()));  // not a header came
  EXPECT_EQ(client->runningRequests(), 0u);
}

TEST_F(TileHttpClientTest, TransportFailuresAreErrors) {
  // The bound of 1000 lies between the two bodies, 400 and 5000 bytes, so only /huge can fail for
  // its size.
  auto small = std::make_shared<TileHttpClient>(clock, 1000);
  server.route("/truncated", HttpTestResponse::truncated(QByteArray(400, 'x'), 100));
  server.route("/huge", HttpTestResponse::ok(QByteArray(5000, 'x')));
  for (const char* path : {"/truncated", "/huge"}) {
    SCOPED_TRACE(path);
    auto r = spinTask(TileHttpClient::get(small, url(path), Millis(3000)));
    ASSERT_TRUE(r.finished);
    ASSERT_FALSE(r.value->ok());
    EXPECT_FALSE(isTimeoutError(r.value->error()));
    EXPECT_FALSE(TileHttpClient::isUnanswered(*r.value->error()));  // the server answered, badly
  }
  // Nobody listens on the port of a stopped server.
  quint16 freePort = 0;
  {
    // The inner scope destroys this server before the request below, which frees the port while
    // its number stays known.
    LocalHttpServer gone;
    ASSERT_TRUE(gone.start());
    freePort = gone.port();
  }
  auto refused =
      spinTask(TileHttpClient::get(small, QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(freePort)), Millis(3000)));
  ASSERT_TRUE(refused.finished);
  ASSERT_FALSE(refused.value->ok());
  EXPECT_TRUE(TileHttpClient::isUnanswered(*refused.value->error()));
  EXPECT_FALSE(isTimeoutError(refused.value->error()));
}

// A body past the client's bound is an error, never a tile, and costs no more than the
// bound: one announced as larger is refused at its headers, and one that just keeps
// coming stops being read there, leaving the server with most of it unsent.
TEST_F(TileHttpClientTest, ABodyPastTheBoundStopsBeingReadAtTheBound) {
  auto client = std::make_shared<TileHttpClient>(clock, kMaxMapTileBodyBytes);
  const QByteArray junk(15 * 1000 * 1000, 'x');
  server.route("/announced", HttpTestResponse::ok(junk));
  server.route("/unannounced", HttpTestResponse::closeDelimited(junk));
  // The bound is inclusive: get() asks for up to one byte more, 1048577, and refuses only when
  // that extra byte arrives.
  server.route("/atTheBound", HttpTestResponse::closeDelimited(QByteArray(kMaxMapTileBodyBytes, 'x')));
  for (const char* path : {"/announced", "/unannounced"}) {
    SCOPED_TRACE(path);
    const qint64 before = server.bytesSent();
    auto r = spinTask(TileHttpClient::get(client, url(path), Millis(3000)));
    ASSERT_TRUE(r.finished);
    ASSERT_FALSE(r.value->ok());
    EXPECT_NE(r.value->error()->format().find("HTTP body larger than 1048576 bytes"), std::string::npos)
        << r.value->error()->format();
    // The count of sent bytes is final only when the connection is gone; read earlier, it could
    // miss what the server still pushes out.
    ASSERT_TRUE(spinUntil([&] { return server.openConnections() == 0; }));
    // The server can send more than the client reads, because buffers on the way fill too. Three
    // bounds, 3145728 bytes, leave room for that and still lie far below the 15000000 of the whole
    // body.
    EXPECT_LT(server.bytesSent() - before, 3 * kMaxMapTileBodyBytes) << "sent " << server.bytesSent() - before;
  }
  auto whole = spinTask(TileHttpClient::get(client, url("/atTheBound"), Millis(3000)));
  ASSERT_TRUE(whole.finished && whole.value->ok()) << whole.value->error()->format();
  EXPECT_EQ((*whole.value)->body.size(), kMaxMapTileBodyBytes);
}

// A server that gives no Content-Length ends the body by closing: a close before the
// image's end is an error, never a tile; a whole image, or a body that is no image (its
// own decoder judges it), is an answer.
TEST_F(TileHttpClientTest, ImageCutOffByTheCloseIsAnError) {
  auto client = std::make_shared<TileHttpClient>(clock, kMaxElevationTileBodyBytes);
  // The PNG's chunk structure, which is what tells its end (the CRCs are not checked).
  auto chunk = [](const char* type, QByteArray data) {
    const auto n = uint32_t(data.size());
    QByteArray out;
    // The length goes out with its highest byte first, as pngChunks reads it: 500 is 0x1f4 and
    // becomes 00 01 f4 after a first 00.
    for (int shift : {24, 16, 8, 0}) out += char(n >> shift & 0xff);
    return out + type + data + QByteArray(4, '\0');
  };
  const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", QByteArray(13, '\1')) +
                         chunk("IDAT", QByteArray(500, '\2')) + chunk("IEND", {});
  // Only the first three and the last two bytes matter to the check; the filler between them need
  // not decode.
  const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(300, '\x11') + QByteArray("\xff\xd9", 2);
  const QByteArray ddm = smallTile(100);
  struct Case {
    const char* path;
    QByteArray body;
    qsizetype sent;  // -1: all of it
    bool ok;
  };
  // The whole PNG has 8 + 25 + 512 + 12 = 557 bytes. Without its last 4, only 8 bytes of the IEND
  // chunk remain, fewer than the 12 any chunk takes. The cuts at 33 and 8 fall exactly between
  // chunks, where nothing looks broken except that IEND never came.
  const Case cases[] = {
      {"/png", png, -1, true},
      {"/pngInItsLastChunk", png, png.size() - 4, false},
      {"/pngAtAChunkBoundary", png, 33, false},  // signature and header chunk only
      {"/pngSignatureOnly", png, 8, false},
      {"/jpeg", jpeg, -1, true},
      {"/jpegCut", jpeg, jpeg.size() - 1, false},
      {"/ddm", ddm, -1, true},
  };
  for (const Case& c : cases) server.route(c.path, HttpTestResponse::closeDelimited(c.body, c.sent));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = spinTask(TileHttpClient::get(client, url(c.path), Millis(3000)));
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.value->ok(), c.ok) << (r.value->ok() ? "answered" : r.value->error()->format());
    if (c.ok) EXPECT_EQ((*r.value)->body, c.body);
    else EXPECT_NE(r.value->error()->format().find("HTTP body truncated"), std::string::npos);
  }
}

TEST_F(TileHttpClientTest, CloseEndsRunningRequestsAndRefusesNewOnes) {
  auto client = std::make_shared<TileHttpClient>(clock, kMaxElevationTileBodyBytes);
  server.route("/slow", HttpTestResponse::held());
  Background<Result<TileHttpAnswer>> get(TileHttpClient::get(client, url("/slow"), Millis(3000)));
  ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
  client->close();
  ASSERT_TRUE(get.waitFinished());
  ASSERT_FALSE(get.value().ok());
  // No header came here either, but abort() leaves the reply with OperationCanceledError, which
  // get() keeps apart from the server's silence.
  EXPECT_FALSE(TileHttpClient::isUnanswered(*get.value().error()));  // the station's own end
  // The route still holds its answers and the clock stands still, so this can finish only because
  // get() checks for a closed client before it sends anything.
  auto after = spinTask(TileHttpClient::get(client, url("/slow"), Millis(3000)));
  ASSERT_TRUE(after.finished);
  ASSERT_FALSE(after.value->ok());
  EXPECT_EQ(after.value->error()->format().find("HTTP client closed") != std::string::npos, true);
}

}  // namespace
