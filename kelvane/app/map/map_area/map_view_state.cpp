/*
 * Keeps one map's layers, gestures and camera in step with the holders of an area. Setters store
 * the canvas, layers, flags and area, and rewire() replaces the old subscriptions once the
 * component is complete. From then on a changed holder leads to rebuild(), which works out the
 * overlays and hands the layers fresh shapes, while new positions go through _motion and come back
 * by onDisplayed(). Following is one shared flag, _followDrone: the side panels flip it, rebuild()
 * turns it into gesture settings, and the camera methods test it before they move the canvas.
 */
#include "kelvane/app/map/map_area/map_view_state.h"

#include <QQuickWindow>

#include "geo/src/geo_geometry.h"
#include "kelvane/app/map/base_map/station_zoom_limits.h"
#include "kelvane/app/map/map_state/fence_geometry/terrain_panel_rules.h"

namespace maparea {

namespace {

// The overlays' colours and line looks.
constexpr uint32_t kHomeColour = 0xFFFFAA00;
constexpr uint32_t kGotoColour = 0xFF66FF00;

const MapAreaHolders kNoHolders{};

}  // namespace

MapViewState::MapViewState(QObject* parent)
    : QObject(parent),
      _motion(Clock::system(), false,
              {[this](LatLng p) { onDisplayed(p); }, [this] { rebuild(); }}) {}

MapViewState::~MapViewState() {
  // The motion stops first, since its callbacks use this object's members. The connections are cut
  // here because QObject's own destructor would cut them only after those members are gone.
  _motion.stop();
  for (auto& c : _connections) disconnect(c);
}

const MapAreaHolders& MapViewState::in() const { return _area ? _area->holders() : kNoHolders; }

Clock& MapViewState::clock() const { return _area ? _area->clock() : Clock::system(); }

void MapViewState::setArea(MapArea* area) {
  if (_area == area) return;
  // Cuts every link from the old area in one call, so its later release cannot rewire this map.
  if (_area) disconnect(_area, nullptr, this, nullptr);
  _area = area;
  _motion.setClock(clock());
  // After the release in() gives null holders, so the rewire drops the subscriptions and rebuild()
  // finds no sectors, selection, home or target.
  if (_area) connect(_area, &MapArea::inputsReleased, this, &MapViewState::rewire);
  applyClock();
  emit inputsChanged();
  rewire();
}

void MapViewState::applyClock() {
  if (_canvas) _canvas->setClock(clock());
}

void MapViewState::setInteractive(bool on) {
  if (on == _interactive) return;
  _interactive = on;
  emit flagsChanged();
  rewire();
}

void MapViewState::setPreview(bool on) {
  if (on == _preview) return;
  _preview = on;
  _motion.setPreview(on);
  emit flagsChanged();
}

// One body for the six setters. Before the component is complete rewire() returns at once, so a
// call then just stores the item; afterwards a replaced layer is filled again from the current
// values.
#define MAPAREA_ITEM_SETTER(Name, Type, member) \
  void MapViewState::Name(Type* item) {         \
    if (member == item) return;                 \
    member = item;                              \
    applyClock();                               \
    emit itemsChanged();                        \
    rewire();                                   \
  }
MAPAREA_ITEM_SETTER(setCanvas, mapview::MapCanvas, _canvas)
MAPAREA_ITEM_SETTER(setTileLayer, mapview::RasterTileLayer, _tileLayer)
MAPAREA_ITEM_SETTER(setSectorsLayer, mapview::MapPolygonLayer, _sectorsLayer)
MAPAREA_ITEM_SETTER(setSelectionLayer, mapview::MapPolygonLayer, _selectionLayer)
MAPAREA_ITEM_SETTER(setHomeLineLayer, mapview::MapPolylineLayer, _homeLineLayer)
MAPAREA_ITEM_SETTER(setGotoLineLayer, mapview::MapPolylineLayer, _gotoLineLayer)
#undef MAPAREA_ITEM_SETTER

void MapViewState::componentComplete() {
  _complete = true;
  rewire();
}

// --- Wiring ----------------------------------------------------------------------------------

void MapViewState::rewire() {
  if (!_complete) return;
  // Old listeners go first: rewire() runs many times, and without this a holder would call
  // rebuild() once more for each earlier run.
  _subscriptions.clear();
  for (auto& c : _connections) disconnect(c);
  _connections.clear();

  const MapAreaHolders& h = in();
  if (h.vehiclePositionData) {
    _subscriptions.push_back(h.vehiclePositionData->listen([this](const auto&, const auto&) {
      // Compares heading, latitude and longitude alone, so a notification that leaves those three
      // as they were does not disturb the motion.
      const DronePositionTriple next = triple();
      if (next == _lastTriple) return;
      _lastTriple = next;
      _motion.update(next);
    }));
  }
  auto rebuildOnChange = [this](StateHolder* holder) {
    if (holder) _connections.push_back(connect(holder, &StateHolder::changed, this, &MapViewState::rebuild));
  };
  rebuildOnChange(h.droneOnline);
  rebuildOnChange(h.homePoint);
  rebuildOnChange(h.gotoTarget);
  rebuildOnChange(h.terrainSectors);
  rebuildOnChange(h.terrainSelection);
  rebuildOnChange(h.terrainSelectedSectorId);
  if (h.mapTileLayer) {
    _connections.push_back(connect(h.mapTileLayer, &StateHolder::changed, this, &MapViewState::updateTileSource));
  }
  if (_interactive) {
    auto followPanel = [this](const bool&, const bool& open) { updateFollowDroneFromPanels(open); };
    if (h.terrainPanelOpen) _subscriptions.push_back(h.terrainPanelOpen->listen(followPanel));
    if (h.geoFencePanelOpen) _subscriptions.push_back(h.geoFencePanelOpen->listen(followPanel));
    if (TerrainFocusSectorProvider* focus = h.terrainFocusSector) {
      _subscriptions.push_back(focus->listen([this, focus](const auto&, const std::optional<TerrainSector>& s) {
        // With no canvas the request stays in its holder. Once served it is cleared, and if the
        // clear calls this listener again, the empty value ends here.
        if (!s || !_canvas) return;
        _canvas->fit(sectorBounds(*s), kSectorFitPaddingPx);
        focus->notifier().clear();
      }));
    }
    if (GeoFenceFlyToProvider* flyTo = h.geoFenceFlyTo) {
      _subscriptions.push_back(flyTo->listen([this, flyTo](const auto&, const std::optional<GeoFence>& fence) {
        if (!fence || !_canvas) return;
        const std::optional<LatLngBounds> box = boundsOfPoints(fence->renderPoints());
        if (!box) return;  // nothing to show: the request stays
        _canvas->fit(*box, kFenceFitPaddingPx);
        flyTo->notifier().clear();
      }));
    }
  }
  if (_canvas) {
    _connections.push_back(connect(_canvas, &mapview::MapCanvas::mapEvent, this, &MapViewState::onCanvasEvent));
    _connections.push_back(
        connect(_canvas, &QQuickItem::windowChanged, this, &MapViewState::onCanvasWindowChanged));
    if (_interactive) {
      _connections.push_back(connect(_canvas, &mapview::MapCanvas::tapped, this, &MapViewState::handleMapTap));
    }
    initCamera();
  }
  // Holders may have changed before these listeners existed, so the tile source and the layers are
  // brought up to date by hand.
  updateTileSource();
  rebuild();
}

void MapViewState::initCamera() {
  if (_cameraMade || !_canvas) return;
  // Stays true from here on, so a later rewire leaves the camera where it is.
  _cameraMade = true;
  _lastTriple = triple();
  // Gives the motion its first position; the move below takes aircraftPosition() from the motion,
  // so this has to come earlier.
  _motion.ensureInitial(_lastTriple);
  _canvas->setMinZoom(mapview::kStationMinZoom);
  _canvas->setMaxZoom(mapview::kStationMaxZoom);
  _canvas->setBackgroundColor(QColor::fromRgba(mapview::kMapBackground));
  _canvas->move(aircraftPosition().value_or(kDefaultMapCentre), kInitialZoom);
}

void MapViewState::updateTileSource() {
  const MapAreaHolders& h = in();
  if (!_tileLayer || !h.baseMapTiles) return;
  const MapTileLayerType set = h.mapTileLayer ? h.mapTileLayer->value() : MapTileLayerType::satellite;
  _tileLayer->setSource(h.baseMapTiles->sourceFor(set));
}

// --- Readings ---------------------------------------------------------------------------------

DronePositionTriple MapViewState::triple() const {
  const VehiclePositionDataProvider* data = in().vehiclePositionData;
  if (!data || !data->value()) return {};
  const VehiclePositionData& d = *data->value();
  return {d.headingDeg, d.latDeg, d.lonDeg};
}

bool MapViewState::online() const { return in().droneOnline && in().droneOnline->online(); }

const TerrainSectorList& MapViewState::sectors() const {
  static const TerrainSectorList none;
  if (!in().terrainSectors) return none;
  const TerrainSectorList* listed = in().terrainSectors->value().valueOrNull();
  return listed ? *listed : none;
}

double MapViewState::aircraftLatitude() const { return aircraftPosition().value_or(LatLng{}).latitude; }
double MapViewState::aircraftLongitude() const { return aircraftPosition().value_or(LatLng{}).longitude; }
QList<MapPosition> MapViewState::cornerPositions() const {
  QList<MapPosition> out;
  const TerrainSelectionProvider* selection = in().terrainSelection;
  if (!selection || !selection->value()) return out;
  const TerrainSelection& s = *selection->value();
  // The list index is the number the member applyCornerDrag() expects, so both must go by
  // kCornerOrder. Until there are bounds, the first corner stands alone.
  if (const auto b = s.bounds()) {
    for (CornerType c : kCornerOrder) out.push_back(MapPosition(cornerLatLng(*b, c)));
  } else if (s.firstCorner) {
    out.push_back(MapPosition(*s.firstCorner));
  }
  return out;
}

// --- Building ---------------------------------------------------------------------------------

void MapViewState::rebuild() {
  const MapAreaHolders& h = in();
  const std::optional<LatLng> aircraft = aircraftPosition();
  const std::optional<TerrainSelection> selection = h.terrainSelection ? h.terrainSelection->value() : std::nullopt;
  std::optional<LatLng> home;
  if (h.homePoint && h.homePoint->value()) home = LatLng{h.homePoint->value()->latDeg, h.homePoint->value()->lonDeg};
  std::optional<LatLng> target;
  double targetAltitude = 0;
  if (h.gotoTarget && h.gotoTarget->value()) {
    target = LatLng{h.gotoTarget->value()->latitude, h.gotoTarget->value()->longitude};
    targetAltitude = h.gotoTarget->value()->altitude;
  }

  _presence = mapLayerPresence({!sectors().empty(), selection && selection->firstCorner,
                                selection && selection->secondCorner, target.has_value(), home.has_value(),
                                aircraft.has_value()});
  _home = homeOverlay(aircraft, home);
  _homeAt = home.value_or(LatLng{});
  _goto = gotoOverlay(aircraft, target, targetAltitude);
  _gotoAt = target.value_or(LatLng{});

  if (_canvas) {
    const bool following = followingOnlineAircraft(_followDrone, online(), aircraft.has_value());
    // A handle drag and following both bear on the gestures, so code that changes one of these
    // flags has to call rebuild().
    _canvas->setGestures(mapInteractionFlags(_interactive, _cornerDragging || _vertexDragging, following));
    _canvas->setTapEnabled(_interactive);
  }
  if (_sectorsLayer) {
    std::vector<mapview::PolygonShape> shapes;
    const std::optional<QString> selected =
        h.terrainSelectedSectorId ? h.terrainSelectedSectorId->value() : std::nullopt;
    for (const TerrainSector& s : sectors()) {
      const terrainpanel::RectangleStyle style = terrainpanel::sectorStyle(selected && *selected == s.id, s.isDownloading);
      // Corners run south-west, south-east, north-east, north-west, without repeating the first.
      // South 10, north 11, west 20 and east 21 give (10, 20), (10, 21), (11, 21), (11, 20).
      shapes.push_back({{{s.southLat, s.westLon}, {s.southLat, s.eastLon}, {s.northLat, s.eastLon},
                         {s.northLat, s.westLon}},
                        {},
                        style.fillArgb,
                        style.borderArgb,
                        style.borderWidthPx,
                        {}});
    }
    // Set even when the list is empty: that is how the shapes of removed sectors leave the map.
    _sectorsLayer->setPolygons(std::move(shapes));
  }
  if (_selectionLayer) {
    std::vector<mapview::PolygonShape> shapes;
    if (_presence.selectionRectangle) {
      // bounds() is dereferenced untested, so mapLayerPresence() must raise selectionRectangle
      // only when both corners are set.
      const TerrainBounds b = *selection->bounds();
      shapes.push_back({{{b.south, b.west}, {b.south, b.east}, {b.north, b.east}, {b.north, b.west}},
                        {},
                        terrainpanel::selectionStyle().fillArgb,
                        terrainpanel::selectionStyle().borderArgb,
                        terrainpanel::selectionStyle().borderWidthPx,
                        {}});
    }
    _selectionLayer->setPolygons(std::move(shapes));
  }
  if (_homeLineLayer) {
    std::vector<mapview::PolylineShape> lines;
    // Both ends are dereferenced untested, so homeOverlay() may set line only when the aircraft
    // and the home point are known; gotoOverlay() owes the same for present.
    if (_home.line) lines.push_back({{*aircraft, *home}, kHomeColour, 3, mapview::LineStyle::dashed(10, 6)});
    _homeLineLayer->setPolylines(std::move(lines));
  }
  if (_gotoLineLayer) {
    std::vector<mapview::PolylineShape> lines;
    if (_goto.present) lines.push_back({{*aircraft, *target}, kGotoColour, 4, mapview::LineStyle::dashed(14, 8)});
    _gotoLineLayer->setPolylines(std::move(lines));
  }
  // Comes last because the properties are read again on this signal and must find the finished
  // values.
  emit rebuilt();
}

// --- Camera and following ---------------------------------------------------------------------

void MapViewState::onDisplayed(LatLng position) {
  // The camera moves before rebuild(), so whoever hears rebuilt() finds it already at the new
  // position. The zoom is kept.
  if (_canvas && _followDrone && online()) _canvas->move(position, _canvas->zoom());
  rebuild();
}

void MapViewState::recenterMapOnDisplayedDrone(std::optional<double> zoom) {
  // The end of the move stands in while no arrow position has been displayed yet.
  const std::optional<LatLng> at = _motion.displayed() ? _motion.displayed() : _motion.target();
  if (!_canvas || !_followDrone || !at || !online()) return;
  _canvas->move(*at, zoom.value_or(_canvas->zoom()));
}

void MapViewState::updateFollowDroneFromPanels(bool panelOpen) {
  const bool follow = !panelOpen;
  // Gestures depend on the flag, so a change needs a rebuild. The recentring below does not wait
  // for a change: a closed panel while already following skips the rebuild but still brings the
  // camera back.
  if (follow != _followDrone) {
    _followDrone = follow;
    rebuild();
  }
  if (_followDrone && aircraftPosition()) recenterMapOnDisplayedDrone();
}

void MapViewState::onCanvasWindowChanged(QQuickWindow* window) {
  if (!window) _motion.stop();
}

void MapViewState::onCanvasEvent(mapview::MapCanvas::MapEventSource source) {
  if (!_interactive || source != mapview::MapCanvas::MapEventSource::ScrollWheel) return;
  // Puts the arrow back in the centre after a wheel step and keeps the zoom the canvas now has.
  // Unlike recenterMapOnDisplayedDrone(), it does not fall back to the end of the move.
  if (_followDrone && online() && _motion.displayed()) _canvas->move(*_motion.displayed(), _canvas->zoom());
}

}  // namespace maparea
