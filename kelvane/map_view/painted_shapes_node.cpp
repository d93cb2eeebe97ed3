#include "kelvane/map_view/painted_shapes_node.h"

#include <algorithm>
#include <utility>

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QSGRendererInterface>

namespace mapview {

namespace {

// The colour as the GPU scene graph blends it: premultiplied to 8 bits, as the layer's
// vertices carry it, and back.
QColor paintColour(uint32_t argb) {
  const uint32_t a = argb >> 24;
  auto pre = [a](uint32_t c) { return static_cast<int>((c * a + 127) / 255); };
  return QColor::fromRgba(qUnpremultiply(qRgba(pre((argb >> 16) & 0xFF), pre((argb >> 8) & 0xFF), pre(argb & 0xFF),
                                               static_cast<int>(a))));
}

QPointF at(const ScreenPoint& p) { return {p.x, p.y}; }

// The threads that paint a frame's stripes beside the renderer's own; few, so that the
// station's other threads keep theirs.
QThreadPool& stripePool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 3));
    p->setExpiryTimeout(-1);
    return p;
  }();
  return *pool;
}

}  // namespace

void PaintedShapesNode::setFrame(PaintedFrame& frame) {
  std::swap(_frame, frame);
  _pieceBounds.clear();
  for (const PaintedFrame::Piece& piece : _frame.pieces) {
    uint32_t count = 4;
    if (piece.rings > 0) {
      count = 0;
      for (uint32_t r = 0; r < piece.rings; ++r) count += _frame.ringSizes[piece.firstRing + r];
    }
    WorldBox box;
    const ScreenPoint* points = _frame.points.data() + piece.firstPoint;
    for (uint32_t i = 0; i < count; ++i) box.add(points[i]);
    // A pixel more on every side: the painter covers a pixel whose centre a piece reaches.
    _pieceBounds.push_back(QRectF(QPointF(box.minX, box.minY), QPointF(box.maxX, box.maxY)).adjusted(-1, -1, 1, 1));
  }
  const WorldBox b = _frame.bounds();
  // A pixel more on every side: the painter covers a pixel whose centre a piece reaches.
  _bounds = b.empty() ? QRectF() : QRectF(QPointF(b.minX, b.minY), QPointF(b.maxX, b.maxY)).adjusted(-1, -1, 1, 1);
  markDirty(QSGNode::DirtyMaterial);
}

void PaintedShapesNode::render(const RenderState* state) {
  auto* painter = static_cast<QPainter*>(
      _window->rendererInterface()->getResource(_window, QSGRendererInterface::PainterResource));
  if (!painter || _frame.empty()) return;
  const QTransform transform = matrix() ? matrix()->toTransform() : QTransform();
  // What the renderer repaints, in the window's pixels: only pieces that reach into it
  // are drawn (a small change over the map repaints a few pixels, not every piece).
  const QRegion* clip = state->clipRegion();
  const bool clipped = clip && !clip->isEmpty();
  QRectF wanted = _bounds;
  if (clipped) {
    bool invertible = false;
    const QTransform inverse = transform.inverted(&invertible);
    if (invertible) wanted = inverse.mapRect(QRectF(clip->boundingRect())).adjusted(-1, -1, 1, 1);
  }
  const Look look{transform, inheritedOpacity(), wanted, wanted.contains(_bounds)};
  if (clipped && paintInStripes(painter, *clip, look)) return;
  if (clipped) painter->setClipRegion(*clip, Qt::ReplaceClip);  // in the window's pixels: before the transform
  paintPieces(*painter, look, 0, _frame.pieces.size(), _points);
}

void PaintedShapesNode::paintPieces(QPainter& painter, const Look& look, size_t first, size_t end,
                                    std::vector<QPointF>& scratch) const {
  painter.setTransform(look.transform);
  painter.setOpacity(look.opacity);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setPen(Qt::NoPen);
  bool brushSet = false;
  uint32_t brush = 0;
  for (size_t k = first; k < end; ++k) {
    const PaintedFrame::Piece& piece = _frame.pieces[k];
    if (!look.all && !look.wanted.intersects(_pieceBounds[k])) continue;
    if (!brushSet || piece.argb != brush) {
      painter.setBrush(paintColour(piece.argb));
      brush = piece.argb;
      brushSet = true;
    }
    const ScreenPoint* points = _frame.points.data() + piece.firstPoint;
    if (piece.rings == 0) {
      // Two triangles, as the GPU scene graph draws the quadrilateral.
      const QPointF firstHalf[3] = {at(points[0]), at(points[1]), at(points[2])};
      const QPointF secondHalf[3] = {at(points[0]), at(points[2]), at(points[3])};
      painter.drawPolygon(firstHalf, 3);
      painter.drawPolygon(secondHalf, 3);
    } else if (piece.rings == 1) {
      const uint32_t count = _frame.ringSizes[piece.firstRing];
      scratch.resize(count);
      std::transform(points, points + count, scratch.begin(), at);
      painter.drawPolygon(scratch.data(), static_cast<int>(count), Qt::OddEvenFill);
    } else {
      QPainterPath path;
      path.setFillRule(Qt::OddEvenFill);
      const ScreenPoint* ring = points;
      for (uint32_t r = 0; r < piece.rings; ++r) {
        const uint32_t n = _frame.ringSizes[piece.firstRing + r];
        QPolygonF polygon;
        polygon.reserve(n);
        for (uint32_t i = 0; i < n; ++i) polygon.append(at(ring[i]));
        path.addPolygon(polygon);
        path.closeSubpath();
        ring += n;
      }
      painter.drawPath(path);
    }
  }
}

bool PaintedShapesNode::paintInStripes(QPainter* painter, const QRegion& clip, const Look& look) {
  // Only into an image of whole pixels (the backing store of the platforms the station
  // runs on), and only for a frame whose pieces are worth the hand-over.
  if (_frame.pieces.size() < kPiecesPerStripe * 2 || painter->device()->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(painter->device());
  if (image->devicePixelRatio() != 1.0 || image->isNull()) return false;
  const QRect area = clip.boundingRect().intersected(image->rect());
  QThreadPool& pool = stripePool();
  const int stripes = static_cast<int>(std::min<size_t>(
      {size_t(pool.maxThreadCount()) + 1, _frame.pieces.size() / kPiecesPerStripe, size_t(area.height() / kMinStripeRows)}));
  if (stripes < 2) return false;
  // Whatever the window's painter holds is in the image before the stripes' painters
  // write to it, and nothing of theirs is overwritten after.
  painter->beginNativePainting();
  QSemaphore done;
  auto paintStripe = [&](int s) {
    const int top = area.top() + area.height() * s / stripes;
    const int bottom = area.top() + area.height() * (s + 1) / stripes;
    // The image is the painter's: not shared, so its pixels are written in place.
    QImage band(const_cast<uchar*>(image->constScanLine(top)), image->width(), bottom - top, image->bytesPerLine(),
                image->format());
    QPainter p(&band);
    p.setClipRegion(clip.translated(0, -top).intersected(QRect(0, 0, image->width(), bottom - top)));
    Look mine = look;
    mine.transform = look.transform * QTransform::fromTranslate(0, -top);
    bool invertible = false;
    const QTransform inverse = look.transform.inverted(&invertible);
    if (invertible) {
      mine.wanted = look.wanted.intersected(inverse.mapRect(QRectF(area.left(), top, area.width(), bottom - top))
                                                .adjusted(-1, -1, 1, 1));
      mine.all = false;
    }
    std::vector<QPointF> scratch;
    paintPieces(p, mine, 0, _frame.pieces.size(), scratch);
  };
  for (int s = 1; s < stripes; ++s) {
    pool.start([&, s] {
      paintStripe(s);
      done.release();
    });
  }
  paintStripe(0);
  done.acquire(stripes - 1);
  painter->endNativePainting();
  return true;
}

}  // namespace mapview
