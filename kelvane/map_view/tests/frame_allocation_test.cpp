// What a camera move and a frame of the map allocate, counted on the GUI thread as
// the offscreen window renders with Qt Quick's software renderer, as the station does
// without a GPU: a move and a frame cost what they draw, not the window's square or one
// text per tile in view.
#include <QSignalSpy>
#include <QTest>

#include "kelvane/map_view/map_layers.h"
#include "testkit/map/map_window_test.h"
#include "testkit/src/counting_malloc.h"

namespace frame_allocation_test {
using namespace mapview;
using namespace mapview::testing;

namespace {

class FrameAllocations : public MapWindowTest {
 protected:
  void resizeTo(int side) {
    window->resize(side, side);
    canvas->setSize({double(side), double(side)});
    QCoreApplication::processEvents();
  }
  // Moves the camera a pixel east and waits until the window has shown it.
  bool panAndRender() {
    QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
    canvas->move(canvas->toLatLng({canvas->width() / 2 + 1, canvas->height() / 2}), canvas->camera().zoom());
    return swapped.wait(2000);
  }
  // The mean of what ten frames of a pan allocate, after two to settle.
  void framesAllocate(uint64_t& calls, uint64_t& bytes) {
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(panAndRender());
    counting_malloc::Since since;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(panAndRender());
    calls = since.callCount() / 10;
    bytes = since.byteCount() / 10;
  }
};

// The tiles of a 2048 px square view (some 80 in view, more kept around it), all loaded:
// a camera move looks each up by its tile number, building no text for it. (A frame's
// own allocations are the software renderer's, some ten per node.)
TEST_F(FrameAllocations, ACameraMoveOverLoadedTilesBuildsNothingPerTile) {
  resizeTo(2048);
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  // Half a tile off the grid, so that the moves below bring no new tile near the view.
  canvas->move(unproject({(kX + 0.5) * kTileSizePx, (kY + 0.5) * kTileSizePx}, kZ), kZ);
  ASSERT_TRUE(waitSettled());
  // The ring loaded ahead around the view.
  ASSERT_TRUE(spinUntil([this] { return server.requests().size() >= 11u * 11u; }, 5000));
  spinUntil([] { return false; }, 200);
  const int inView = 9 * 9;

  counting_malloc::Since moves;
  for (int i = 0; i < 20; ++i) {
    canvas->move(canvas->toLatLng({canvas->width() / 2 + 1, canvas->height() / 2}), canvas->camera().zoom());
  }
  EXPECT_LT(moves.callCount() / 20, uint64_t(inView) / 4) << "allocations per camera move";
}

// A polygon and a polyline layer each holding a small shape, in windows from 256 to
// 2048 px square: what a frame allocates stays far below the window's square (no picture
// of the layer's size is painted and made a texture at every frame).
TEST_F(FrameAllocations, AShapeLayerFrameAllocatesNothingOfTheWindowsSize) {
  centreOnCorner(kZ, kX, kY);
  auto* polygons = new MapPolygonLayer;
  auto* lines = new MapPolylineLayer;
  canvas->addLayer(polygons);
  canvas->addLayer(lines);
  const LatLng c = canvas->camera().centre();
  const double d = 0.02;  // about 15 px at zoom 10
  PolygonShape fence;
  fence.points = {{c.latitude - d, c.longitude - d}, {c.latitude - d, c.longitude + d},
                  {c.latitude + d, c.longitude + d}, {c.latitude + d, c.longitude - d}};
  fence.fillArgb = 0x80FF0000;
  fence.borderArgb = 0xFFFF0000;
  fence.borderWidthPx = 2;
  polygons->setPolygons({fence});
  PolylineShape line;
  line.points = {{c.latitude, c.longitude - 2 * d}, {c.latitude, c.longitude + 2 * d}};
  line.style = LineStyle::dashed(6, 4);
  lines->setPolylines({line});

  for (int side : {256, 2048}) {
    SCOPED_TRACE(side);
    resizeTo(side);
    centreOnCorner(kZ, kX, kY);
    uint64_t calls = 0, bytes = 0;
    framesAllocate(calls, bytes);
    // The window's picture is side * side * 4 bytes; the painter's own buffers grow
    // with one side only.
    EXPECT_LT(bytes, uint64_t(side) * side) << "bytes per frame; " << calls << " allocations";
  }
}

}  // namespace
}  // namespace frame_allocation_test
