#pragma once
// The node of a polygon or polyline layer on Qt Quick's software renderer: it paints the
// layer's frame (PaintedFrame) with the window's own painter when the renderer draws it,
// within the region the renderer repaints (a frame of the whole map, or the few pixels
// under an item that changed over it), without antialiasing, as a GPU scene graph draws
// the layer's triangles. Its rectangle is the bounding box of what it paints, so the
// renderer repaints and shows no more of the window for it than that.
//
// The layer swaps the frame in while the renderer waits (the scene graph's
// synchronisation); render() runs on the renderer's thread after it.

#include <QPainter>
#include <QPointF>
#include <QRegion>
#include <QTransform>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <vector>

#include "kelvane/map_view/map_frame.h"

namespace mapview {

class PaintedShapesNode : public QSGRenderNode {
 public:
  explicit PaintedShapesNode(QQuickWindow* window) : _window(window) {}

  // Takes the frame (the node's previous one goes back in its place, to be refilled) and
  // marks the node for repainting.
  void setFrame(PaintedFrame& frame);

  // Paints the pieces that reach into the region the renderer repaints. A frame of many
  // pieces is painted in horizontal stripes of the window's image at once, each by a
  // painter of its own on a thread of its own: every pixel still takes the same pieces in
  // the same order, so the picture is the one a single painter makes.
  void render(const RenderState* state) override;
  StateFlags changedStates() const override { return {}; }
  RenderingFlags flags() const override { return BoundedRectRendering; }
  QRectF rect() const override { return _bounds; }

 private:
  static constexpr size_t kPiecesPerStripe = 200;
  static constexpr int kMinStripeRows = 64;

  struct Look {
    QTransform transform;
    double opacity;
    QRectF wanted;  // the pieces to paint: those whose bounds meet it, or all
    bool all;
  };
  void paintPieces(QPainter& painter, const Look& look, size_t first, size_t end, std::vector<QPointF>& scratch) const;
  // False where the frame is painted by the window's painter alone.
  bool paintInStripes(QPainter* painter, const QRegion& clip, const Look& look);

  QQuickWindow* _window;
  PaintedFrame _frame;
  std::vector<QRectF> _pieceBounds;  // each piece's, a pixel out
  QRectF _bounds;
  std::vector<QPointF> _points;  // one piece's, reused
};

}  // namespace mapview
