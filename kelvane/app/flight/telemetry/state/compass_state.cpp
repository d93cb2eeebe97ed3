/*
 * Turns position and home-point updates into a heading value and a home marker, and paints both as
 * a moving tape. The marker keeper feeds each point through its rule and writes the result into
 * the shared marker list, whose changed() signal makes a connected tape repaint. The heading takes
 * a separate path: it is published as a property, and the tape receives it through its own setter.
 * The tape holds the latest heading beside the one last drawn, so small turns add up until they
 * are worth a repaint.
 */
#include "kelvane/app/flight/telemetry/state/compass_state.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "geo/src/geo_geometry.h"
#include "kelvane/app/aircraft_state/warning_levels.h"

void CompassController::addMarker(compass::Marker marker) {
  beginResetModel();
  // The signal comes after endResetModel(), so whoever reacts to it already reads the new markers
  // and count.
  _markers.push_back(std::move(marker));
  endResetModel();
  emit changed();
}

// Notifies even when the list was already empty, so a connected tape is asked to repaint then too.
void CompassController::clearMarkers() {
  beginResetModel();
  _markers.clear();
  endResetModel();
  emit changed();
}

QVariant CompassController::data(const QModelIndex& index, int role) const {
  // The upper bound catches an index kept from before a reset that shortened the list.
  if (!index.isValid() || index.row() >= count()) return {};
  const compass::Marker& m = _markers[size_t(index.row())];
  switch (role) {
    case BearingRole: return m.bearingDeg;
    case ColorRole: return QString::fromStdString(colorText(m.color));
    case LabelRole: return QString::fromStdString(m.label);
    case DistanceTextRole: return QString::fromStdString(m.distanceText);
    default: return {};
  }
}

QHash<int, QByteArray> CompassController::roleNames() const {
  return {{BearingRole, "bearing"}, {ColorRole, "markerColor"}, {LabelRole, "label"},
          {DistanceTextRole, "distanceText"}};
}

HeadingStripState::HeadingStripState(Holder<std::optional<VehiclePositionData>>* position, CompassController* controller,
                                     QObject* parent)
    : QObject(parent), _controller(controller) {
  // Without a holder the heading stays 0 and nothing is followed.
  if (!position) return;
  _headingDeg = position->value() ? position->value()->headingDeg : 0;
  _position = position->listen([this](const auto&, const std::optional<VehiclePositionData>& data) {
    const double next = data ? data->headingDeg : 0;
    // Position messages that leave the heading as it was stop here, so bindings are not evaluated
    // again for them.
    if (next == _headingDeg) return;
    _headingDeg = next;
    emit headingChanged();
  });
}

QSizeF HeadingStripState::stripSize(double availableWidth, double screenWidth) const {
  const compass::StripSize size = compass::stripSize(availableWidth, screenWidth);
  return {size.width, size.height};
}

namespace {
std::optional<LatLng> pointOf(const std::optional<VehiclePositionData>& data) {
  if (!data) return std::nullopt;
  return GeoGeometry::validLatLngFromDegrees(data->latDeg, data->lonDeg);
}
std::optional<LatLng> pointOf(const std::optional<GeoPoint>& home) {
  if (!home) return std::nullopt;
  return GeoGeometry::validLatLngFromDegrees(home->latDeg, home->lonDeg);
}
}  // namespace

HomePointCompassMarker::HomePointCompassMarker(Holder<std::optional<GeoPoint>>* home,
                                               Holder<std::optional<VehiclePositionData>>* position,
                                               CompassController& controller, QObject* parent)
    : QObject(parent), _controller(controller) {
  // Both inputs are seeded first and the actions these two calls return are dropped; only the sync
  // below is applied, so the list is not touched on the strength of one input alone.
  if (position) _rule.onAircraft(pointOf(position->value()));
  if (home) _rule.onHome(pointOf(home->value()));
  apply(_rule.sync(true));
  if (home)
    _home = home->listen([this](const auto&, const std::optional<GeoPoint>& next) { apply(_rule.onHome(pointOf(next))); });
  if (position)
    _position = position->listen([this](const auto& previous, const std::optional<VehiclePositionData>& next) {
      // Only the latitude and longitude count; other fields of the position change often.
      const bool moved = !previous || !next || previous->latDeg != next->latDeg || previous->lonDeg != next->lonDeg;
      // A missing position on either side counts as a move, so the rule hears of both the first
      // position and its loss. A turn on the spot, with equal latitude and longitude, does not
      // reach it.
      if (moved) apply(_rule.onAircraft(pointOf(next)));
    });
}

// The marker placed last stays in the controller; only the updates end.
void HomePointCompassMarker::release() {
  _home = Subscription();
  _position = Subscription();
}

void HomePointCompassMarker::apply(const compass::HomeMarkerRule::Action& action) {
  // Must return before the clear below, or an action that asks for no change would erase the
  // marker.
  if (action.kind == compass::HomeMarkerRule::Action::none) return;
  // Clearing first makes a set replace the old marker instead of adding a second one. It empties
  // the whole list, so markers added by other code would go as well. A set therefore emits
  // changed() twice, but update() requests made before the next frame merge into one paint.
  _controller.clearMarkers();
  if (action.kind == compass::HomeMarkerRule::Action::set) _controller.addMarker(action.marker);
}

HeadingTape::HeadingTape(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void HeadingTape::setHeadingDeg(double heading) {
  if (heading == _headingDeg) return;
  _headingDeg = heading;
  emit headingDegChanged();
  // Measured from the drawn heading, not the previous one, so a slow turn is not lost. If each
  // step moves the tape by 0.4 of the minimum, the first two are skipped and the third, at 1.2,
  // repaints.
  if (compass::tapeMovePx(_drawnHeadingDeg, heading, tapeWidth()) >= compass::kTapeMinimumMovePx) redraw();
}

// A new size repaints the tape (QQuickPaintedItem's own rule): at the present heading,
// which a tape without width yet did not take.
void HeadingTape::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) redraw();
}

void HeadingTape::redraw() {
  // Taken before update() because paint() runs later and lays the tape out from this copy, not
  // from the latest heading.
  _drawnHeadingDeg = _headingDeg;
  update();
}

void HeadingTape::setScaleB(double b) {
  if (b == _scaleB) return;
  _scaleB = b;
  emit scaleBChanged();
  redraw();
}

void HeadingTape::setTapeHeight(double h) {
  if (h == _tapeHeight) return;
  _tapeHeight = h;
  // The tapeHeight and sideRoom properties declare this same signal as their NOTIFY, so bindings
  // to them depend on it being sent here.
  emit scaleBChanged();
  redraw();
}

void HeadingTape::setSideRoom(double room) {
  if (room == _sideRoom) return;
  _sideRoom = room;
  emit scaleBChanged();
  // The room changes the tape's width but not the item's size, so geometryChange() would not catch
  // it: an item 400 wide with a room of 30 has a tape of 340.
  redraw();
}

void HeadingTape::setController(CompassController* controller) {
  if (controller == _controller) return;
  // Without this the former controller would go on repainting the tape. On the first call the
  // connection is empty and disconnecting it does nothing.
  disconnect(_controllerConnection);
  _controller = controller;
  if (controller) _controllerConnection = connect(controller, &CompassController::changed, this, [this] { redraw(); });
  emit controllerChanged();
  redraw();
}

void HeadingTape::paint(QPainter* painter) {
  ++_paints;
  const double w = tapeWidth();
  // From here x = 0 is the tape's left edge, and labels may reach into the room on both sides.
  painter->translate(_sideRoom, 0);
  const double h = _tapeHeight;
  const double b = _scaleB;
  QFont mono(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  // Qt refuses a pixel size of 0, which truncation gives at small scales: 12 x 0.05 = 0.6 becomes
  // 0, raised here to 1.
  mono.setPixelSize(std::max(1, int(12 * b)));
  QFont letterFont;
  letterFont.setPixelSize(std::max(1, int(14 * b)));
  letterFont.setWeight(QFont::Bold);
  QFont markerFont;
  markerFont.setPixelSize(std::max(1, int(12 * b)));
  markerFont.setWeight(QFont::Bold);
  const QFontMetricsF markerMetrics(markerFont);
  const double labelWidth = markerMetrics.horizontalAdvance(QString::fromLatin1(compass::kHomeMarkerLabel));
  const QFontMetricsF letterMetrics(letterFont);
  double letterWidth = 0;
  // The layout takes one width for all letters, so the widest of the four is passed.
  for (const char* letter : {"N", "E", "S", "W"})
    letterWidth = std::max(letterWidth, letterMetrics.horizontalAdvance(QString::fromLatin1(letter)));
  // Has the same type as markers(), so the conditional below picks a reference and copies no list.
  const std::vector<compass::Marker> none;
  const compass::TapeLayout layout = compass::layoutTape(_drawnHeadingDeg, w, b, _controller ? _controller->markers() : none,
                                                         labelWidth, letterWidth);

  painter->setPen(QPen(Qt::white, 2 * b));
  painter->setFont(mono);
  const QFontMetricsF monoMetrics(mono);
  for (const compass::Tick& tick : layout.ticks) {
    // Ticks hang from the tape's middle: with h = 42 and b = 1 they start at 21 and end at 33
    // (major) or 27.
    const double end = 0.5 * h + (tick.major ? 12 : 6) * b;
    painter->drawLine(QPointF(tick.x, 0.5 * h), QPointF(tick.x, end));
    if (tick.label.empty()) continue;
    const QString label = QString::fromStdString(tick.label);
    const double tw = monoMetrics.horizontalAdvance(label);
    // drawText() places the baseline, so the ascent is added to put the text's top 2 px under the
    // tick.
    painter->drawText(QPointF(tick.x - tw / 2, end + 2 + monoMetrics.ascent()), label);
  }
  painter->setFont(letterFont);
  for (const compass::Letter& letter : layout.letters) {
    const QString text = QString::fromStdString(letter.text);
    painter->drawText(QPointF(letter.x - letterMetrics.horizontalAdvance(text) / 2, 2 + letterMetrics.ascent()), text);
  }
  painter->setFont(markerFont);
  for (const compass::MarkerPlacement& placement : layout.markers) {
    // fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
    const QColor color = QColor::fromRgba(placement.marker.color);
    const QString label = QString::fromStdString(placement.marker.label);
    const double labelHeight = markerMetrics.height();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 0xAA));
    // Pads the text by 2b at the sides and b above and below. With a label height of 14 and b = 1
    // the box ends at 15, and the triangle runs from 16 to its tip at 24.
    painter->drawRoundedRect(QRectF(placement.labelLeft - 2 * b, -b, labelWidth + 4 * b, labelHeight + 2 * b), 2 * b, 2 * b);
    painter->setPen(color);
    painter->drawText(QPointF(placement.labelLeft, markerMetrics.ascent()), label);
    QPainterPath triangle;
    const double top = labelHeight + 2 * b;
    // The pointer uses the marker's x while the text uses labelLeft, so the two need not be
    // centred on each other.
    triangle.moveTo(placement.x - 4 * b, top);
    triangle.lineTo(placement.x + 4 * b, top);
    triangle.lineTo(placement.x, top + 8 * b);
    triangle.closeSubpath();
    painter->fillPath(triangle, color);
  }
  // Fixed at the tape's centre, whatever the heading, and drawn last so that it lies over the
  // markers.
  QPainterPath indicator;
  const double c = w / 2;
  indicator.moveTo(c, 0.58 * h);
  indicator.lineTo(c - 5 * b, 0.58 * h + 10 * b);
  indicator.lineTo(c + 5 * b, 0.58 * h + 10 * b);
  indicator.closeSubpath();
  painter->fillPath(indicator, QColor::fromRgba(0xFF00FF00));
}
