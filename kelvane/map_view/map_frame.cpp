#include "kelvane/map_view/map_frame.h"

#include <cmath>

namespace mapview {

namespace {

constexpr double kStrokeClipMarginPx = 32;

ColoredVertex vertex(const ScreenPoint& p, uint32_t argb) {
  const uint32_t a = argb >> 24;
  auto pre = [a](uint32_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
  return {static_cast<float>(p.x), static_cast<float>(p.y), pre((argb >> 16) & 0xFF), pre((argb >> 8) & 0xFF),
          pre(argb & 0xFF), static_cast<uint8_t>(a)};
}

// Zoom-0 world pixels of a ring, each longitude taken within half a world of the one
// before it.
std::vector<ScreenPoint> worldRing(const std::vector<LatLng>& points) {
  std::vector<ScreenPoint> ring;
  ring.reserve(points.size());
  double previous = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    double lng = points[i].longitude;
    if (i > 0) lng = previous + std::remainder(lng - previous, 360.0);
    previous = lng;
    ring.push_back(project({points[i].latitude, lng}, 0));
  }
  return ring;
}

// Maps zoom-0 world pixels to the screen; the whole shape moves by whole worlds so that
// its first point is on the copy of the world nearest the camera centre.
struct ScreenMapper {
  double scale, offsetX, offsetY;

  ScreenMapper(const MapCamera& camera, const ScreenPoint& firstWorld0) {
    scale = std::exp2(camera.zoom());
    const double size = worldSizePx(camera.zoom());
    const ScreenPoint c = camera.centreWorldPx();
    const double dx = firstWorld0.x * scale - c.x;
    const double shift = -std::round(dx / size) * size;
    offsetX = shift - c.x + camera.viewport().width / 2.0;
    offsetY = -c.y + camera.viewport().height / 2.0;
  }
  ScreenPoint operator()(const ScreenPoint& w) const { return {w.x * scale + offsetX, w.y * scale + offsetY}; }
};

// The view and a margin wide enough that no stroke end, cap or join shows inside it.
ClipRect strokeClip(const MapCamera& camera, double widthPx) {
  const double margin = kStrokeClipMarginPx + widthPx;
  return {-margin, -margin, camera.viewport().width + margin, camera.viewport().height + margin};
}

// Strokes only the parts of the line in the clip rectangle, so that a frame's work
// follows what is seen, not how far the line runs; dashes keep the phase they have
// along the whole line, so they stay put while its far end moves.
void appendStroke(const Ring& screenLine, const ClipRect& clip, double widthPx, const LineStyle& style,
                  uint32_t argb, std::vector<ColoredVertex>& out) {
  if (!(widthPx > 0) || (argb >> 24) == 0) return;
  std::vector<ScreenPoint> triangles;
  const bool dotted = style.kind == LineStyle::Kind::dotted;
  const double dash = dotted ? (style.dashPx > 0 ? style.dashPx : widthPx) : style.dashPx;
  const double gap = dotted ? (style.gapPx > 0 ? style.gapPx : 2 * widthPx) : style.gapPx;
  for (const ClippedPiece& piece : clipPolyline(screenLine, clip)) {
    if (style.kind == LineStyle::Kind::solid) {
      strokePolyline(piece.points, widthPx, triangles);
    } else {
      for (const Ring& d : dashPolyline(piece.points, dash, gap, piece.startPx)) strokePolyline(d, widthPx, triangles);
    }
  }
  out.reserve(out.size() + triangles.size());
  for (const ScreenPoint& p : triangles) out.push_back(vertex(p, argb));
}

}  // namespace

PreparedPolygon preparePolygon(PolygonShape shape) {
  PreparedPolygon prepared;
  prepared.rings.push_back(worldRing(shape.points));
  for (const auto& hole : shape.holes) {
    std::vector<ScreenPoint> ring = worldRing(hole);
    // Holes on the same copy of the world as the outer ring.
    if (!ring.empty() && !prepared.rings.front().empty()) {
      const double shift = -std::round((ring.front().x - prepared.rings.front().front().x) / kTileSizePx) * kTileSizePx;
      for (auto& p : ring) p.x += shift;
    }
    prepared.rings.push_back(std::move(ring));
  }
  const std::vector<Ring> holes(prepared.rings.begin() + 1, prepared.rings.end());
  prepared.triangles = triangulate(prepared.rings.front(), holes);
  prepared.shape = std::move(shape);
  return prepared;
}

void appendPolygon(const PreparedPolygon& polygon, const MapCamera& camera, std::vector<ColoredVertex>& out) {
  if (polygon.rings.empty() || polygon.rings.front().empty()) return;
  const ScreenMapper toScreen(camera, polygon.rings.front().front());
  std::vector<Ring> screenRings;
  screenRings.reserve(polygon.rings.size());
  for (const auto& ring : polygon.rings) {
    Ring s;
    s.reserve(ring.size() + 1);
    for (const auto& p : ring) s.push_back(toScreen(p));
    screenRings.push_back(std::move(s));
  }
  const PolygonShape& shape = polygon.shape;
  if ((shape.fillArgb >> 24) != 0) {
    std::vector<const ScreenPoint*> all;
    for (const auto& ring : screenRings) {
      for (const auto& p : ring) all.push_back(&p);
    }
    out.reserve(out.size() + polygon.triangles.size());
    for (uint32_t i : polygon.triangles) out.push_back(vertex(*all[i], shape.fillArgb));
  }
  if (shape.borderWidthPx > 0) {
    for (auto& ring : screenRings) {
      if (ring.size() < 2) continue;
      ring.push_back(ring.front());  // closed outline
      appendStroke(ring, strokeClip(camera, shape.borderWidthPx), shape.borderWidthPx, shape.borderStyle,
                   shape.borderArgb, out);
    }
  }
}

void appendPolyline(const PolylineShape& line, const MapCamera& camera, std::vector<ColoredVertex>& out) {
  if (line.points.size() < 2) return;
  const std::vector<ScreenPoint> world = worldRing(line.points);
  const ScreenMapper toScreen(camera, world.front());
  Ring screen;
  screen.reserve(world.size());
  for (const auto& p : world) screen.push_back(toScreen(p));
  appendStroke(screen, strokeClip(camera, line.widthPx), line.widthPx, line.style, line.colorArgb, out);
}

void planVisibleTiles(const MapCamera& camera, const TileGridOptions& options, std::vector<TilePlacement>& out) {
  const int z = camera.tileZoom(options.minNativeZoom, options.maxNativeZoom);
  const TileRange range = camera.visibleTiles(z);
  if (range.empty()) return;
  out.reserve(out.size() + static_cast<size_t>(range.count()));
  for (int64_t y = range.minY; y <= range.maxY; ++y) {
    for (int64_t x = range.minX; x <= range.maxX; ++x) {
      out.push_back({TileId{z, range.wrapX(x), static_cast<int>(y)}, x, camera.tileRect(z, x, y)});
    }
  }
}

}  // namespace mapview
