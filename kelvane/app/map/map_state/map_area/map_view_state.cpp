/*
 * Turns the station's holders into what the map shows. rewire connects to the holders, and their
 * changes lead to rebuild, which works out the overlays and hands finished shapes to the layers,
 * or to a new tile source. Aircraft positions take a longer way: they go to _motion, whose
 * callbacks move the camera and rebuild. Nothing is connected before componentComplete; after it,
 * replacing an item or input wires everything afresh.
 */
#include "kelvane/app/map/map_state/map_area/map_view_state.h"

#include <QQuickWindow>
#include <QVariantMap>

#include "geo/src/geo_geometry.h"
#include "kelvane/app/map/map_state/fence_geometry/terrain_panel_rules.h"

namespace maparea {

namespace {

QVariantMap positionMap(LatLng p) {
  return {{QStringLiteral("latitude"), p.latitude}, {QStringLiteral("longitude"), p.longitude}};
}

// The overlays' colours and line looks.
constexpr uint32_t kHomeColour = 0xFFFFAA00;
constexpr uint32_t kGotoColour = 0xFF66FF00;

// Tells the setter whether anything changed, so that setting the same holder again neither
// notifies nor rewires. A QPointer turns null once Qt has destroyed its object, which is why the
// slots are tested before each use.
template <typename T>
bool replaceInput(QPointer<T>& slot, T* value) {
  if (slot == value) return false;
  slot = value;
  return true;
}

}  // namespace

MapViewState::MapViewState(QObject* parent)
    : QObject(parent),
      _clock(&Clock::system()),
      _motion(Clock::system(), false,
              {[this](LatLng p) { onDisplayed(p); }, [this] { rebuild(); }}) {}

MapViewState::~MapViewState() {
  // Stopped first, because its callbacks reach this object through the captured pointer.
  _motion.stop();
  for (auto& c : _connections) disconnect(c);
}

void MapViewState::setClock(Clock& clock) {
  _clock = &clock;
  _motion.setClock(clock);
  if (_canvas) _canvas->setClock(clock);
}

void MapViewState::setInteractive(bool on) {
  if (on == _interactive) return;
  _interactive = on;
  emit flagsChanged();
  // Taps, panel changes and fit requests are connected only on an interactive map, so the flag
  // needs a new wiring and not just a signal.
  rewire();
}

void MapViewState::setPreview(bool on) {
  if (on == _preview) return;
  _preview = on;
  _motion.setPreview(on);
  emit flagsChanged();
}

// Each use makes one setter. The early return matters, as rewire drops and remakes every
// connection and then rebuilds the layers.
#define MAPAREA_ITEM_SETTER(Name, Type, member) \
  void MapViewState::Name(Type* item) {         \
    if (member == item) return;                 \
    member = item;                              \
    emit itemsChanged();                        \
    rewire();                                   \
  }
MAPAREA_ITEM_SETTER(setTileLayer, mapview::MapTileLayer, _tileLayer)
MAPAREA_ITEM_SETTER(setSectorsLayer, mapview::MapPolygonLayer, _sectorsLayer)
MAPAREA_ITEM_SETTER(setSelectionLayer, mapview::MapPolygonLayer, _selectionLayer)
MAPAREA_ITEM_SETTER(setHomeLineLayer, mapview::MapPolylineLayer, _homeLineLayer)
MAPAREA_ITEM_SETTER(setGotoLineLayer, mapview::MapPolylineLayer, _gotoLineLayer)
#undef MAPAREA_ITEM_SETTER

void MapViewState::setCanvas(mapview::MapCanvas* canvas) {
  if (_canvas == canvas) return;
  _canvas = canvas;
  // A canvas set after setClock still gets the clock in use, so the two may come in either order.
  if (_canvas) _canvas->setClock(*_clock);
  emit itemsChanged();
  rewire();
}

// Same shape as the item setters, with the comparison left to replaceInput. While QML is still
// assigning its initial properties, the rewire at the end returns at once.
#define MAPAREA_INPUT_SETTER(Name, Type, member) \
  void MapViewState::Name(Type* h) {             \
    if (!replaceInput(member, h)) return;        \
    emit inputsChanged();                        \
    rewire();                                    \
  }
MAPAREA_INPUT_SETTER(setPositionData, VehiclePositionDataProvider, _positionData)
MAPAREA_INPUT_SETTER(setDroneOnline, DroneOnlineProvider, _droneOnline)
MAPAREA_INPUT_SETTER(setHomePoint, HomePointProvider, _homePoint)
MAPAREA_INPUT_SETTER(setArmed, BoolSelection, _armed)
MAPAREA_INPUT_SETTER(setOnGround, BoolSelection, _onGround)
MAPAREA_INPUT_SETTER(setGotoTarget, GotoTargetProvider, _gotoTarget)
MAPAREA_INPUT_SETTER(setGotoMode, FlagNotifierProvider, _gotoMode)
MAPAREA_INPUT_SETTER(setGotoCommand, GotoCommand, _gotoCommand)
MAPAREA_INPUT_SETTER(setReports, MapUserReports, _reports)
MAPAREA_INPUT_SETTER(setMapTileLayer, MapTileLayerProvider, _mapTileLayer)
MAPAREA_INPUT_SETTER(setBaseMapTiles, BaseMapTiles, _baseMapTiles)
MAPAREA_INPUT_SETTER(setTerrainSectorsSource, Holder<AsyncValue<TerrainSectorList>>, _sectors)
MAPAREA_INPUT_SETTER(setTerrainSelection, TerrainSelectionProvider, _selection)
MAPAREA_INPUT_SETTER(setTerrainSelectedSectorId, TerrainSelectedSectorIdProvider, _selectedSector)
MAPAREA_INPUT_SETTER(setTerrainPanelOpen, TerrainPanelOpenProvider, _terrainPanel)
MAPAREA_INPUT_SETTER(setTerrainFocusSector, TerrainFocusSectorProvider, _focusSector)
MAPAREA_INPUT_SETTER(setGeoFencePanelOpen, GeoFencePanelOpenProvider, _fencePanel)
MAPAREA_INPUT_SETTER(setGeoFenceFlyTo, GeoFenceFlyToProvider, _flyTo)
MAPAREA_INPUT_SETTER(setGeoFenceEditing, GeoFenceEditingProvider, _editing)
MAPAREA_INPUT_SETTER(setGeoFenceDrawingMode, GeoFenceDrawingModeProvider, _drawingMode)
MAPAREA_INPUT_SETTER(setCircleDrawingCenter, CircleDrawingCenterProvider, _circleCenter)
#undef MAPAREA_INPUT_SETTER

void MapViewState::setTerrainSectors(TerrainSectorsProvider* h) {
  if (_sectorsProvider == h) return;
  _sectorsProvider = h;
  // The map reads its sectors through the general source, so the typed holder is passed on to it.
  setTerrainSectorsSource(h);
}

// QML calls this after the initial properties are set, so the first wiring happens once with all
// of them and not once for each.
void MapViewState::componentComplete() {
  _complete = true;
  rewire();
}

// --- Wiring ----------------------------------------------------------------------------------

void MapViewState::rewire() {
  if (!_complete) return;
  // The old listeners must go before new ones are made; otherwise a holder would be heard twice
  // and each change would do its work again.
  _subscriptions.clear();
  for (auto& c : _connections) disconnect(c);
  _connections.clear();

  if (_positionData) {
    _subscriptions.push_back(_positionData->listen([this](const auto&, const auto&) {
      const DronePositionTriple next = triple();
      // Samples can differ in fields the map does not use. Only a new heading, latitude or
      // longitude reaches _motion, and its callbacks do the rebuilding.
      if (next == _lastTriple) return;
      _lastTriple = next;
      _motion.update(next);
    }));
  }
  // A missing holder is skipped, so inputs are optional and the map shows what the others give.
  auto rebuildOnChange = [this](StateHolder* h) {
    if (h) _connections.push_back(connect(h, &StateHolder::changed, this, &MapViewState::rebuild));
  };
  rebuildOnChange(_droneOnline);
  rebuildOnChange(_homePoint);
  rebuildOnChange(_gotoTarget);
  rebuildOnChange(_sectors);
  rebuildOnChange(_selection);
  rebuildOnChange(_selectedSector);
  if (_mapTileLayer) {
    _connections.push_back(connect(_mapTileLayer, &StateHolder::changed, this, &MapViewState::updateTileSource));
  }
  // A map that is not interactive leaves fit requests alone, so it cannot clear one meant for the
  // interactive map.
  if (_interactive) {
    if (_terrainPanel) {
      _subscriptions.push_back(
          _terrainPanel->listen([this](const bool&, const bool& open) { updateFollowDroneFromPanels(open); }));
    }
    if (_fencePanel) {
      _subscriptions.push_back(
          _fencePanel->listen([this](const bool&, const bool& open) { updateFollowDroneFromPanels(open); }));
    }
    if (_focusSector) {
      _subscriptions.push_back(_focusSector->listen([this](const auto&, const std::optional<TerrainSector>& s) {
        // Without a canvas the request is not cleared, since nothing has been fitted.
        if (!s || !_canvas) return;
        _canvas->fit(sectorBounds(*s), kSectorFitPaddingPx);
        _focusSector->notifier().clear();
      }));
    }
    if (_flyTo) {
      _subscriptions.push_back(_flyTo->listen([this](const auto&, const std::optional<GeoFence>& fence) {
        if (!fence || !_canvas) return;
        const std::optional<LatLngBounds> box = boundsOfPoints(fence->renderPoints());
        if (!box) return;  // nothing to show: the request stays
        _canvas->fit(*box, kFenceFitPaddingPx);
        // Clearing changes the holder again; that change carries no fence and ends at the first
        // check above.
        _flyTo->notifier().clear();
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
  // Connections bring only later changes, so the current values are read once here.
  updateTileSource();
  rebuild();
}

void MapViewState::initCamera() {
  // Runs once although each rewire calls it; otherwise replacing any input would throw the pilot's
  // view back to the start.
  if (_cameraMade || !_canvas) return;
  _cameraMade = true;
  // Remembers the starting sample, so the same one arriving again does not count as movement.
  _lastTriple = triple();
  _motion.ensureInitial(_lastTriple);
  _canvas->setMinZoom(mapview::kStationMinZoom);
  _canvas->setMaxZoom(mapview::kStationMaxZoom);
  _canvas->setBackgroundColor(QColor::fromRgba(mapview::kMapBackground));
  _canvas->move(aircraftPosition().value_or(kDefaultMapCentre), kInitialZoom);
}

void MapViewState::updateTileSource() {
  if (!_tileLayer || !_baseMapTiles) return;
  // Without a holder for the choice of layer, the satellite map is shown.
  const MapTileLayerType set = _mapTileLayer ? _mapTileLayer->value() : MapTileLayerType::satellite;
  _tileLayer->setSource(_baseMapTiles->sourceFor(set));
}

// --- Readings ---------------------------------------------------------------------------------

DronePositionTriple MapViewState::triple() const {
  if (!_positionData || !_positionData->value()) return {};
  const VehiclePositionData& d = *_positionData->value();
  return {d.headingDeg, d.latDeg, d.lonDeg};
}

bool MapViewState::online() const { return _droneOnline && _droneOnline->online(); }

const TerrainSectorList& MapViewState::sectors() const {
  // A lasting empty list lets the method return a reference even while there is no value. The
  // other reference points into the holder, so use it before the holder changes.
  static const TerrainSectorList none;
  if (!_sectors) return none;
  const TerrainSectorList* listed = _sectors->value().valueOrNull();
  return listed ? *listed : none;
}

// Without a position this gives a default coordinate, so the value means something only while the
// aircraft is present.
double MapViewState::aircraftLatitude() const { return aircraftPosition().value_or(LatLng{}).latitude; }
double MapViewState::aircraftLongitude() const { return aircraftPosition().value_or(LatLng{}).longitude; }
QVariantMap MapViewState::homeLabelPosition() const { return positionMap(_home.labelAt); }
QVariantMap MapViewState::gotoDistancePosition() const { return positionMap(_goto.distanceLabelAt); }

QVariantList MapViewState::cornerPositions() const {
  QVariantList out;
  if (!_selection || !_selection->value()) return out;
  const TerrainSelection& s = *_selection->value();
  // Known bounds give the corners in kCornerOrder, so an index in the list stands for a fixed
  // corner. With just the first corner placed, the list has that one entry.
  if (const auto b = s.bounds()) {
    for (CornerType c : kCornerOrder) out.push_back(positionMap(cornerLatLng(*b, c)));
  } else if (s.firstCorner) {
    out.push_back(positionMap(*s.firstCorner));
  }
  return out;
}

// --- Building ---------------------------------------------------------------------------------

void MapViewState::rebuild() {
  // The inputs are read into locals first, so that flags, labels and lines below all describe the
  // same moment.
  const std::optional<LatLng> aircraft = aircraftPosition();
  const std::optional<TerrainSelection> selection = _selection ? _selection->value() : std::nullopt;
  std::optional<LatLng> home;
  if (_homePoint && _homePoint->value()) home = LatLng{_homePoint->value()->latDeg, _homePoint->value()->lonDeg};
  std::optional<LatLng> target;
  double targetAltitude = 0;
  if (_gotoTarget && _gotoTarget->value()) {
    target = LatLng{_gotoTarget->value()->latitude, _gotoTarget->value()->longitude};
    targetAltitude = _gotoTarget->value()->altitude;
  }

  _presence = mapLayerPresence({!sectors().empty(), selection && selection->firstCorner,
                                selection && selection->secondCorner, target.has_value(), home.has_value(),
                                aircraft.has_value()});
  _home = homeOverlay(aircraft, home);
  // Without a home point this is a default coordinate and must be read together with the presence
  // flags.
  _homeAt = home.value_or(LatLng{});
  _goto = gotoOverlay(aircraft, target, targetAltitude);
  _gotoAt = target.value_or(LatLng{});

  if (_canvas) {
    // Worked out on each rebuild, because a link going on or off or a first position changes
    // whether the map follows.
    const bool following = followingOnlineAircraft(_followDrone, online(), aircraft.has_value());
    _canvas->setGestures(mapInteractionFlags(_interactive, _cornerDragging || _vertexDragging, following));
    _canvas->setTapEnabled(_interactive);
  }
  if (_sectorsLayer) {
    std::vector<mapview::PolygonShape> shapes;
    const std::optional<QString> selected = _selectedSector ? _selectedSector->value() : std::nullopt;
    for (const TerrainSector& s : sectors()) {
      const terrainpanel::RectangleStyle style = terrainpanel::sectorStyle(selected && *selected == s.id, s.isDownloading);
      // The corners run around the edge: south 50, west 30, north 51, east 31 give (50, 30), (50,
      // 31), (51, 31), (51, 30). Swapping two neighbours would make the outline cross itself.
      shapes.push_back({{{s.southLat, s.westLon}, {s.southLat, s.eastLon}, {s.northLat, s.eastLon},
                         {s.northLat, s.westLon}},
                        {},
                        style.fillArgb,
                        style.borderArgb,
                        style.borderWidthPx,
                        {}});
    }
    _sectorsLayer->setPolygons(std::move(shapes));
  }
  if (_selectionLayer) {
    std::vector<mapview::PolygonShape> shapes;
    if (_presence.selectionRectangle) {
      // Both dereferences rest on mapLayerPresence setting this flag only when both corners are
      // there; keep that in step with bounds().
      const TerrainBounds b = *selection->bounds();
      shapes.push_back({{{b.south, b.west}, {b.south, b.east}, {b.north, b.east}, {b.north, b.west}},
                        {},
                        terrainpanel::selectionStyle().fillArgb,
                        terrainpanel::selectionStyle().borderArgb,
                        terrainpanel::selectionStyle().borderWidthPx,
                        {}});
    }
    // An empty list is handed over as well, which removes a rectangle drawn earlier.
    _selectionLayer->setPolygons(std::move(shapes));
  }
  if (_homeLineLayer) {
    std::vector<mapview::PolylineShape> lines;
    // The line flag has to imply that aircraft and home are both known, since both are
    // dereferenced here. The goto line below asks the same of its own flag.
    if (_home.line) lines.push_back({{*aircraft, *home}, kHomeColour, 3, mapview::LineStyle::dashed(10, 6)});
    _homeLineLayer->setPolylines(std::move(lines));
  }
  if (_gotoLineLayer) {
    std::vector<mapview::PolylineShape> lines;
    if (_goto.present) lines.push_back({{*aircraft, *target}, kGotoColour, 4, mapview::LineStyle::dashed(14, 8)});
    _gotoLineLayer->setPolylines(std::move(lines));
  }
  // Sent last, so whoever reacts to it reads overlays that belong together.
  emit rebuilt();
}

// --- Camera and following ---------------------------------------------------------------------

void MapViewState::onDisplayed(LatLng position) {
  // Only the centre follows the aircraft; the zoom stays. The rebuild runs even when not
  // following, as the lines still start at the aircraft.
  if (_canvas && _followDrone && online()) _canvas->move(position, _canvas->zoom());
  rebuild();
}

void MapViewState::recenterMapOnDisplayedDrone(std::optional<double> zoom) {
  // Prefers the position being shown, so the camera centres on what the pilot sees; the target
  // serves until something has been shown.
  const std::optional<LatLng> at = _motion.displayed() ? _motion.displayed() : _motion.target();
  if (!_canvas || !_followDrone || !at || !online()) return;
  _canvas->move(*at, zoom.value_or(_canvas->zoom()));
}

// Both panels call this and the latest change decides: opening stops the following, closing
// resumes it.
void MapViewState::updateFollowDroneFromPanels(bool panelOpen) {
  const bool follow = !panelOpen;
  if (follow != _followDrone) {
    _followDrone = follow;
    rebuild();
  }
  // Runs even when the flag did not change, so a closing panel brings the aircraft back to the
  // centre at the current zoom.
  if (_followDrone && aircraftPosition()) recenterMapOnDisplayedDrone();
}

void MapViewState::onCanvasWindowChanged(QQuickWindow* window) {
  // A canvas taken out of its window has nowhere to show movement. Entering a window starts
  // nothing here.
  if (!window) _motion.stop();
}

void MapViewState::onCanvasEvent(mapview::MapCanvas::MapEventSource source) {
  if (!_interactive || source != mapview::MapCanvas::MapEventSource::ScrollWheel) return;
  // Puts the aircraft back in the centre while keeping the zoom the wheel has set. The canvas
  // needs no check, as the event comes from it.
  if (_followDrone && online() && _motion.displayed()) _canvas->move(*_motion.displayed(), _canvas->zoom());
}

}  // namespace maparea
