// The inset over a main view that changes, as Qt Quick's software scene graph draws it:
// each new picture of the main view (here its colour) is drawn again under the inset's
// rounded corners, where the pilot sees it, and the inset's content is not drawn again
// with it. The software renderer draws a changed node again with every node over it that
// is not opaque, and the inset's content cannot be opaque (it is drawn at just under full
// opacity for its rounded clip, see DroneScreen.qml); only an opaque node under it keeps
// the main view's change out of it. Read from the renderer's own list of what it draws,
// and from the pixels the window shows after the change (the platform's copy of the
// window, which only the changed parts are drawn into, not a fresh render).
#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QScreen>
#include <QtQuick/private/qquickwindow_p.h>
#include <QtQuick/private/qsgabstractsoftwarerenderer_p.h>
#include <QtQuick/private/qsgsoftwarerenderablenode_p.h>

#include "kelvane/map_view/raster_tile_layer.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"

namespace {

constexpr int kCornerRadius = 12;

QRect sceneRect(QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

// Where the software renderer draws again when the main view's node changes: the main
// view's node (the last opaque node covering the window) less what the opaque nodes
// drawn over it hide. Every node over the main view that is not opaque is drawn again
// there too.
QRegion drawnWithTheMainView(QQuickWindow* window) {
  auto* renderer = dynamic_cast<QSGAbstractSoftwareRenderer*>(QQuickWindowPrivate::get(window)->renderer);
  if (!renderer) return {};
  // The renderer's list is protected; a member pointer taken through a subclass reads it.
  struct Access : QSGAbstractSoftwareRenderer {
    using QSGAbstractSoftwareRenderer::renderableNodes;
  };
  const QVector<QSGSoftwareRenderableNode*>& list = (renderer->*(&Access::renderableNodes))();
  const QRect all(QPoint(0, 0), window->size());
  qsizetype main = -1;
  for (qsizetype i = 1; i < list.size(); ++i)  // the first is the renderer's own background
    if (list[i]->isOpaque() && list[i]->boundingRectMin().contains(all)) main = i;
  if (main < 0) return {};
  QRegion drawn(all);
  for (qsizetype i = main + 1; i < list.size(); ++i)
    if (list[i]->isOpaque()) drawn -= list[i]->boundingRectMin();
  return drawn;
}

class InsetOverAChangingMainView : public ::testing::TestWithParam<const char*> {
 protected:
  InsetOverAChangingMainView() : fs(FlightStationOptions::withoutAircraft().inLanguage(GetParam())) {}
  QQuickWindow* window() const { return fs.window->window(); }
  // What the window shows on the platform's screen.
  QImage shown() const { return window()->screen()->grabWindow(window()->winId()).toImage(); }

  FlightStation fs;
};

TEST_P(InsetOverAChangingMainView, IsDrawnAgainOnlyAtItsRoundedCorners) {
  const Status started = fs.start();
  ASSERT_TRUE(started.ok()) << started.error()->format();
  ASSERT_EQ(fs.flight().mainView(), FlightScreen::MainView::Video);
  QQuickItem* mainView = fs.item("videoView");
  QQuickItem* inset = fs.item("inset");
  ASSERT_NE(mainView, nullptr);
  ASSERT_NE(inset, nullptr);
  const QRect r = sceneRect(inset);
  // The inset's corner pixels, outside its rounded shape, and pixels of its content: by
  // the corners' arcs, along its edges and at its centre.
  const std::vector<QPoint> corners{r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
  const std::vector<QPoint> content{r.topLeft() + QPoint(5, 5),       r.bottomRight() - QPoint(5, 5),
                                    QPoint(r.left() + 14, r.top()),   QPoint(r.left(), r.top() + 14),
                                    QPoint(r.right() - 14, r.bottom()), r.center()};

  // The inset's map with its tiles faded in (they load in real time, fade on the
  // station's clock), so that nothing in it changes of itself.
  auto* tiles = qobject_cast<mapview::RasterTileLayer*>(findByName(fs.item("insetMap"), "baseTileLayer"));
  ASSERT_NE(tiles, nullptr);
  ASSERT_TRUE(spinUntil([&] { return tiles->visibleSettled() && tiles->loadedVisibleTiles() > 0; }, 20000));
  ASSERT_TRUE(fs.advanceUntil([&] { return isTileColour(shown().pixel(r.center())); }));
  (void)fs.advanceUntil([] { return false; }, Millis(1000));

  // The main view changes as a new picture changes it; the frame that shows the change
  // is read as it is drawn.
  const QImage before = shown();
  QRegion drawn;
  bool read = false;
  auto reading = QObject::connect(
      window(), &QQuickWindow::afterRendering, window(),
      [&] {
        drawn = drawnWithTheMainView(window());
        read = true;
      },
      Qt::DirectConnection);
  mainView->setProperty("color", QColor(255, 0, 0));
  ASSERT_TRUE(spinUntil([&] { return read; }));
  QObject::disconnect(reading);
  (void)spinUntil([] { return false; }, 50);
  const QImage after = shown();

  // Where the main view is drawn again over the inset: within the corners' squares, and
  // at least at each corner pixel.
  const QRegion overInset = drawn.intersected(r);
  QRegion cornerSquares;
  for (QPoint c : corners)
    cornerSquares += QRect(c.x() < r.center().x() ? r.left() : r.right() - kCornerRadius + 1,
                           c.y() < r.center().y() ? r.top() : r.bottom() - kCornerRadius + 1, kCornerRadius,
                           kCornerRadius);
  EXPECT_TRUE(overInset.subtracted(cornerSquares).isEmpty()) << "drawn again over the inset beyond its corners: "
                                                             << overInset.boundingRect().width() << "x"
                                                             << overInset.boundingRect().height();
  for (QPoint c : corners) EXPECT_TRUE(drawn.contains(c)) << "corner " << c.x() << "," << c.y() << " not drawn again";

  // What the pilot sees: the corners show the main view's change, the content is as it was.
  for (QPoint c : corners)
    EXPECT_EQ(after.pixelColor(c), QColor(255, 0, 0)) << "corner " << c.x() << "," << c.y();
  for (QPoint p : content) EXPECT_EQ(after.pixel(p), before.pixel(p)) << "content " << p.x() << "," << p.y();
}

INSTANTIATE_TEST_SUITE_P(Languages, InsetOverAChangingMainView, ::testing::Values("en", "ar"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
