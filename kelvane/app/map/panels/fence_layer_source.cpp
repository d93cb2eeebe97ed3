/*
 * Turns fences, the fence being drawn and the terrain selection into shapes and labels, and puts
 * them on a map's layers. FenceLayerSource listens to its inputs and rebuilds one of three groups
 * when they change: saved fences, edited fence or selection. Each rebuild ends with a signal, on
 * which FenceMapLayers refills the matching layers; it also refills them all for a new source and
 * when its QML object is complete. Inputs, source, layers and components may each be absent, which
 * leads to empty content or a skipped fill.
 */
#include "kelvane/app/map/panels/fence_layer_source.h"

#include <QColor>
#include <QCoreApplication>
#include <QQuickItem>

namespace mappanels {
namespace {

// An absent holder is skipped, so the caller can pass optional inputs as they are. The values are
// ignored because fn reads the current state itself.
template <typename H, typename F>
void watch(std::vector<Subscription>& subs, H* holder, F fn) {
  if (holder) subs.push_back(holder->listen([fn](const auto&, const auto&) { fn(); }));
}

fencelayers::DrawingMode drawingMode(GeoFenceDrawingMode mode) {
  switch (mode) {
    case GeoFenceDrawingMode::drawingPolygon: return fencelayers::DrawingMode::drawingPolygon;
    case GeoFenceDrawingMode::drawingCircle: return fencelayers::DrawingMode::drawingCircle;
    case GeoFenceDrawingMode::idle: break;
  }
  // Reached for idle and for a value outside the enum. The switch has no default, so the compiler
  // can warn when a mode is added.
  return fencelayers::DrawingMode::idle;
}

// fromRgba keeps the alpha byte, which the QColor constructor from a QRgb ignores.
QColor argb(uint32_t c) { return QColor::fromRgba(c); }

// The rules write the radius label as "r = " and the distance; the pilot reads the
// "r = " of the station's language, and the distance, a number and its unit, left to
// right also inside right-to-left text (isolated).
QString labelText(const std::string& text) {
  // "r = 120 m" becomes the translated prefix followed by "120 m" between U+2066 and U+2069, the
  // marks that isolate left-to-right text. Other labels pass unchanged.
  static constexpr std::string_view radius = "r = ";
  if (text.starts_with(radius))
    return QCoreApplication::translate("GeoFenceLayers", "r = ") + QChar(0x2066) +
           QString::fromStdString(text.substr(radius.size())) + QChar(0x2069);
  return QString::fromStdString(text);
}

}  // namespace

FenceLayerSource::FenceLayerSource(const MapPanelsInputs& inputs, QObject* parent) : QObject(parent), _in(inputs) {
  auto saved = [this] { rebuildSaved(); };
  if (_in.fences) {
    watch(_subscriptions, &_in.fences->geoFenceListProvider(), saved);
    // Only the edited fence's id reaches the saved layers.
    _subscriptions.push_back(_in.fences->geoFenceEditingProvider().listen([this](const auto&, const auto& next) {
      // Moving a vertex of fence 7 keeps the id at 7, so just the edited layers are rebuilt. The
      // saved ones follow only when another fence, or none, is edited.
      const std::optional<int64_t> id = next ? std::optional<int64_t>(next->id()) : std::nullopt;
      if (id != _editedId) {
        _editedId = id;
        rebuildSaved();
      }
      rebuildEdited();
    }));
    auto edited = [this] { rebuildEdited(); };
    watch(_subscriptions, &_in.fences->geoFenceDrawingModeProvider(), edited);
    watch(_subscriptions, &_in.fences->circleDrawingCenterProvider(), edited);
    const auto& current = _in.fences->geoFenceEditingProvider().value();
    // Has to be set before the first rebuildSaved() below, which passes the id on to the saved
    // layers.
    if (current) _editedId = current->id();
  }
  watch(_subscriptions, _in.geofenceEnabled, saved);
  watch(_subscriptions, _in.warningDistance, saved);
  watch(_subscriptions, _in.online, saved);
  watch(_subscriptions, _in.armed, saved);
  watch(_subscriptions, _in.activeFlight, saved);
  if (_in.terrain) watch(_subscriptions, &_in.terrain->terrainSelectionProvider(), [this] { rebuildSelection(); });
  rebuildSaved();
  rebuildEdited();
  rebuildSelection();
}

// Bounds exist only with both corners set, so a half-made selection has no labels. The signal is
// sent in that case too, since the maps must remove the labels they still show.
void FenceLayerSource::rebuildSelection() {
  _selectionLabels.clear();
  const auto* selection = _in.terrain ? &_in.terrain->terrainSelectionProvider().value() : nullptr;
  const std::optional<TerrainBounds> b = selection && *selection ? (*selection)->bounds() : std::nullopt;
  if (b) {
    const terrainpanel::SelectionLabels labels = terrainpanel::selectionLabels(b->south, b->west, b->north, b->east);
    _selectionLabels = {labels.width, labels.height};
  }
  emit selectionChanged();
}

// The subscriptions go before the inputs they listen to. Nothing is rebuilt or signalled here, so
// the layers already built stay; a later rebuild would find every input absent.
void FenceLayerSource::release() {
  _subscriptions.clear();
  _in = {};
}

// Leaves the layers alone: they follow through rebuildEdited() when the editing provider tells of
// the changed fence.
void FenceLayerSource::removeVertex(int index) {
  if (_in.fences) _in.fences->editing().removePolygonPoint(index);
}

// Takes one snapshot of the inputs, with an absent one read as off or as 0. Without an active
// flight that field stays empty, which differs from a flight that has loaded no fences.
fencelayers::FenceApplyInputs FenceLayerSource::applyInputs() const {
  fencelayers::FenceApplyInputs in;
  in.geofenceEnabled = _in.geofenceEnabled && _in.geofenceEnabled->value();
  in.online = _in.online && _in.online->online();
  in.armed = _in.armed && _in.armed->value();
  in.rulesWarningDistanceMeters = _in.warningDistance ? _in.warningDistance->value() : 0;
  if (_in.activeFlight && _in.activeFlight->value()) {
    const Flight& f = *_in.activeFlight->value();
    in.activeFlight = fencelayers::FlightFenceLoad{{f.loadedGeoFenceIds.begin(), f.loadedGeoFenceIds.end()},
                                                   f.loadedGeoFenceWarningDistanceMeters};
  }
  return in;
}

void FenceLayerSource::rebuildSaved() {
  ++_savedRebuilds;
  // Static, so that the reference below has a lasting empty list to bind to and the provider's
  // list is not copied.
  static const GeoFenceList none;
  const GeoFenceList& fences = _in.fences ? _in.fences->geoFenceListProvider().value() : none;
  // The loaded state and the warning distance come from the same snapshot, so they cannot disagree
  // within one rebuild.
  const fencelayers::FenceApplyInputs in = applyInputs();
  const fencelayers::LoadedFenceState loaded = fencelayers::loadedFenceState(in);
  const double d = fencelayers::effectiveWarningDistanceMeters(in);
  _saved.rebuild(fences, _editedId, loaded, d);
  emit savedChanged();
}

void FenceLayerSource::rebuildEdited() {
  if (!_in.fences) {
    _edited.clear();
    _drawing = {};
  } else {
    const std::optional<GeoFence>& fence = _in.fences->geoFenceEditingProvider().value();
    _edited = fencelayers::editedFencePolygons(fence);
    _drawing = fencelayers::fenceDrawing(fence, drawingMode(_in.fences->geoFenceDrawingModeProvider().value()),
                                         _in.fences->circleDrawingCenterProvider().value());
  }
  emit editedChanged();
}

FenceMapLayers::FenceMapLayers(QObject* parent) : QObject(parent) {}

// The items are also QObject children of this object. Deleting one takes it off the child list, so
// the base destructor does not delete it a second time.
FenceMapLayers::~FenceMapLayers() {
  for (auto* pool : {&_selectionLabelItems, &_edgeLabelItems, &_vertexItems, &_pendingItems, &_radiusLabelItems, &_circleItems}) {
    for (QQuickItem* item : *pool) delete item;
  }
}

void FenceMapLayers::setSource(FenceLayerSource* source) {
  if (_source == source) return;
  // The old source must be cut off first, or its signals would go on triggering fills from the new
  // one.
  for (const auto& c : _connections) disconnect(c);
  _connections.clear();
  _source = source;
  if (_source) {
    _connections.push_back(connect(_source, &FenceLayerSource::savedChanged, this, &FenceMapLayers::fillSaved));
    _connections.push_back(connect(_source, &FenceLayerSource::editedChanged, this, &FenceMapLayers::fillEdited));
    _connections.push_back(
        connect(_source, &FenceLayerSource::selectionChanged, this, &FenceMapLayers::fillSelection));
  }
  emit changed();
  // Also runs without a source, which empties the layers.
  fillSaved();
  fillEdited();
  fillSelection();
}

// QML may set the source, layers and components in any order, and the fills return early until
// this flag is set. It is therefore set before the three calls that do the first real fill.
void FenceMapLayers::componentComplete() {
  _complete = true;
  fillSaved();
  fillEdited();
  fillSelection();
}

void FenceMapLayers::fillSelection() {
  if (!_complete || !_selectionLabels || !_labelComponent) return;
  static const std::vector<terrainpanel::SelectionLabel> none;
  const auto& labels = _source ? _source->selectionLabels() : none;
  constexpr QSizeF kSize(92, 26);
  std::vector<mapview::MapMarker> markers;
  for (size_t i = 0; i < labels.size(); ++i) {
    QQuickItem* item = make(_labelComponent, _selectionLabels, _selectionLabelItems, i);
    if (!item) break;
    item->setProperty("text", QString::fromStdString(labels[i].text));
    item->setProperty("borderColor", QColor::fromRgba(0xFFFF8800));
    // The label is moved by its offset: its anchor moves the other way.
    const QPointF anchor(0.5 - labels[i].offsetXPx / kSize.width(), 0.5 - labels[i].offsetYPx / kSize.height());
    markers.push_back({labels[i].at, item, kSize, anchor});
  }
  _selectionLabels->setMarkers(std::move(markers));
}

// The source's sets themselves: what one map has made of them, every map draws.
void FenceMapLayers::fillSaved() {
  if (!_complete) return;
  // get() runs only when there is a source, so the getters below can use _source unchecked.
  // Without one the layer is given a null set.
  auto polygons = [this](mapview::MapPolygonLayer* layer, auto get) {
    if (layer) layer->setPolygonSet(_source ? get() : nullptr);
  };
  auto lines = [this](mapview::MapPolylineLayer* layer, auto get) {
    if (layer) layer->setPolylineSet(_source ? get() : nullptr);
  };
  polygons(_allowedFences, [this] { return _source->savedFences(ZoneType::allowed); });
  polygons(_allowedBands, [this] { return _source->bands(ZoneType::allowed); });
  lines(_allowedHatching, [this] { return _source->hatches(ZoneType::allowed); });
  polygons(_restrictedBands, [this] { return _source->bands(ZoneType::restricted); });
  lines(_restrictedHatching, [this] { return _source->hatches(ZoneType::restricted); });
  polygons(_restrictedFences, [this] { return _source->savedFences(ZoneType::restricted); });
}

void FenceMapLayers::fillEdited() {
  if (!_complete) return;
  static const fencelayers::FenceDrawing nothing;
  // Refers to the source's drawing without a copy; the static empty one stands in when there is no
  // source, and so clears the layers.
  const fencelayers::FenceDrawing& d = _source ? _source->drawing() : nothing;
  if (_editedFence) _editedFence->setPolygons(_source ? _source->editedFence() : std::vector<mapview::PolygonShape>{});
  if (_drawnOutline) _drawnOutline->setPolylines(d.outline);
  if (_radiusLine) _radiusLine->setPolylines(d.radiusLine);
  placeLabels(_edgeLabels, d.edgeLabels, _edgeLabelItems);
  placeLabels(_radiusLabel, d.radiusLabel, _radiusLabelItems);
  placeHandles(_vertexHandles, d.vertexHandles, _vertexItems);
  placeHandles(_pendingCenter, d.pendingCenter, _pendingItems);
  placeHandles(_circleHandles, d.circleHandles, _circleItems);
}

// Returns item i of the pool, creating items up to that index, so later fills reuse them and only
// set their properties. A pool must always be used with the same component and layer, because
// existing items keep theirs. Returns null when the component fails or makes something other than
// a QQuickItem.
QQuickItem* FenceMapLayers::make(QQmlComponent* component, mapview::MapMarkerLayer* layer,
                                 std::vector<QQuickItem*>& pool, size_t i) {
  while (pool.size() <= i) {
    QObject* made = component->create(qmlContext(this));
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
      delete made;
      return nullptr;
    }
    // Ties the item's lifetime to this object, so that the QML engine does not collect it.
    item->setParent(this);
    item->setProperty("handleLayer", QVariant::fromValue<QObject*>(layer));
    pool.push_back(item);
  }
  return pool[i];
}

void FenceMapLayers::placeHandles(mapview::MapMarkerLayer* layer,
                                  const std::vector<fencelayers::DragHandleSpec>& handles,
                                  std::vector<QQuickItem*>& pool) {
  if (!layer || !_handleComponent) return;
  std::vector<mapview::MapMarker> markers;
  for (size_t i = 0; i < handles.size(); ++i) {
    QQuickItem* item = make(_handleComponent, layer, pool, i);
    // Stops at the first failure; the markers made so far are still shown.
    if (!item) break;
    item->setProperty("text", QString::fromStdString(handles[i].label));
    item->setProperty("fillColor", argb(handles[i].fillArgb));
    // Position in the list, which tells the handle's item which vertex it stands for. It is set on
    // each fill because pooled items are reused.
    item->setProperty("index", int(i));
    markers.push_back({handles[i].at, item, QSizeF(fencelayers::kDragHandlePx, fencelayers::kDragHandlePx)});
  }
  layer->setMarkers(std::move(markers));
}

// Labels stay centred horizontally, as only their vertical offset is applied. Pool items beyond
// the current number of labels are kept for a later fill but not given to the layer.
void FenceMapLayers::placeLabels(mapview::MapMarkerLayer* layer, const std::vector<fencelayers::MapTextLabel>& labels,
                                 std::vector<QQuickItem*>& pool) {
  if (!layer || !_labelComponent) return;
  std::vector<mapview::MapMarker> markers;
  for (size_t i = 0; i < labels.size(); ++i) {
    QQuickItem* item = make(_labelComponent, layer, pool, i);
    if (!item) break;
    item->setProperty("text", labelText(labels[i].text));
    item->setProperty("borderColor", argb(_source ? _source->drawing().labelBorderArgb : 0));
    // The label is moved by its offset: its anchor moves the other way.
    const QSizeF size(fencelayers::kDistanceLabelWidthPx, fencelayers::kDistanceLabelHeightPx);
    markers.push_back({labels[i].at, item, size, QPointF(0.5, 0.5 - labels[i].offsetYPx / size.height())});
  }
  layer->setMarkers(std::move(markers));
}

}  // namespace mappanels
