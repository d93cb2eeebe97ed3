/*
 * Holds the state and wiring behind the flight screen. The FlightScreen constructor passes the
 * sources it is given to the parts it owns: keyboard, video, controls, readouts, panels and map.
 * It then watches settings and panel state, and rebuild() turns a change there into the values the
 * screen shows, emitting changed() when one of them differs. The keyboard part routes key events
 * to the control service, and the video part hands the player's output to a sink or a picture
 * item. release() cuts the parts off from their sources, at the latest in the destructor.
 */
#include "kelvane/app/flight/screen/flight_screen.h"

#include <algorithm>

#include "kelvane/app/aircraft_state/aircraft_state.h"
#include "kelvane/manual_controls/keyboard_control_service.h"
#include "kelvane/app/map/map_area/map_view_state.h"
#include "kelvane/app/map/map_area/map_area_items.h"
#include "kelvane/app/maintenance/pairing/pairing_state.h"
#include "kelvane/app/map/map_state/map_state.h"
#include "kelvane/video_gate/video_controllers/player_video_controller.h"

// --- FlightKeyboard ----------------------------------------------------------------------------

bool FlightKeyboard::keyEvent(bool press, int key, quint32 nativeScanCode, const QString& text, bool autoRepeat) {
  const KeyRoute route = keyRouteOf(press, autoRepeat);
  if (!_service || route == KeyRoute::ignore) return false;
  KeyEvent event;
  event.logicalKey = logicalKeyFromQt(key, nativeScanCode);
  // Without a scan code the logical key stands in for the physical one, and the matching of
  // releases to presses below is skipped, since it works by physical key.
  event.physicalKey = nativeScanCode ? int64_t(nativeScanCode) : event.logicalKey;
  event.label = text.toStdString();
  if (nativeScanCode != 0) {
    // Still held while its release is held back: an X server's repeat is a release and
    // a press, and under shift both type what the key types with shift.
    const std::vector<int64_t>& held = _service->heldKeys();
    event.logicalKey = _pressedAs.keyOf(press, event.physicalKey, event.logicalKey, [&held](int64_t key) {
      return std::find(held.begin(), held.end(), key) != held.end();
    });
  }
  // Keys typed into a text field of the screen (a fence's name) fly nothing: the field
  // passes on what it does not take (every release, shift), and only the release of a key
  // that the keyboard control holds from before the typing reaches it.
  if (focusTakesText(_watchedWindow.data())) {
    // Comes after keyOf() has settled the logical key, because the held keys are searched for that
    // value. Example: the key-up of a W that is in the list goes on to the service; a W typed into
    // the field never got there, so neither its press nor its release goes further.
    const std::vector<int64_t>& held = _service->heldKeys();
    const bool heldKey = std::find(held.begin(), held.end(), event.logicalKey) != held.end();
    if (route != KeyRoute::keyUp || !heldKey) return false;
  }
  bool answer = false;
  switch (route) {
    case KeyRoute::keyDown:
      event.kind = KeyEventKind::down;
      answer = _service->handleKeyDown(event);
      break;
    case KeyRoute::keyUp:
      event.kind = KeyEventKind::up;
      answer = _service->handleKeyUp(event);
      break;
    case KeyRoute::keyRepeat:
      _service->handleKeyRepeat();
      break;
    case KeyRoute::ignore:
      break;
  }
  return keyEventHandled(route, answer);
}

// Moves the filter from the old window to the screen's present one; a null screen only removes it.
// The window is read once here, so a screen that changes window needs another call.
void FlightKeyboard::takeFocusBackOnPresses(QQuickItem* screen) {
  if (_watchedWindow) _watchedWindow->removeEventFilter(this);
  _screen = screen;
  _watchedWindow = screen ? screen->window() : nullptr;
  if (_watchedWindow) _watchedWindow->installEventFilter(this);
}

// Afterwards keyEvent() returns false and focusLost() only clears its own record, as both check
// the service pointer.
void FlightKeyboard::release() {
  _service = nullptr;
  takeFocusBackOnPresses(nullptr);
}

bool FlightKeyboard::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) &&
      watched == _watchedWindow.data()) {
    // Mouse and touch events both derive from QPointerEvent, so one cast serves both. A touch is
    // judged by its first point alone, and the filter returns false so that the press still
    // reaches the item under it.
    auto* pointer = static_cast<QPointerEvent*>(event);
    if (pointer->pointCount() > 0) pressedAt(pointer->point(0).scenePosition());
  }
  return false;
}

void FlightKeyboard::pressedAt(QPointF scenePosition) {
  auto* window = qobject_cast<QQuickWindow*>(_watchedWindow.data());
  if (!_screen || !window) return;
  QQuickItem* field = window->activeFocusItem();
  // Goes on only when the focus sits in an item inside the screen; focus held by the screen
  // itself, or by something outside it, is left alone.
  if (!field || field == _screen || !_screen->isAncestorOf(field)) return;
  // Qt Quick's text item classes are private, so they are matched by class name; inherits() also
  // accepts types derived from them.
  if (!field->inherits("QQuickTextInput") && !field->inherits("QQuickTextEdit")) return;
  if (field->contains(field->mapFromScene(scenePosition))) return;
  // The topmost item under the press, down to the last that holds it.
  QQuickItem* under = window->contentItem();
  // childAt() takes coordinates in the parent's own system, so the scene point is mapped again at
  // each level. The walk ends when no child holds the point.
  while (QQuickItem* child = under->childAt(under->mapFromScene(scenePosition).x(),
                                            under->mapFromScene(scenePosition).y())) {
    under = child;
  }
  // A press on something from another branch of the item tree, drawn over the screen, leaves the
  // focus in the field.
  if (under != _screen && !_screen->isAncestorOf(under)) return;
  // The screen is a focus scope that would hand the focus straight back to the field:
  // the field and the scopes between them let it go first.
  for (QQuickItem* item = field; item && item != _screen; item = item->parentItem()) {
    if (item->hasFocus()) item->setFocus(false, Qt::MouseFocusReason);
  }
  _screen->forceActiveFocus(Qt::MouseFocusReason);
}

void FlightKeyboard::focusLost() {
  // Releases of keys held now may go to whatever has the focus next, so the press records and the
  // service's pressed keys are both dropped instead of waiting for them.
  _pressedAs.clear();
  if (_service) _service->resetPressedKeys();
}

// --- FlightVideo -------------------------------------------------------------------------------

FlightVideo::FlightVideo(PlayerVideoController* player, DroneOnlineProvider* online, QObject* parent)
    : QObject(parent), _player(player), _online(online) {
  if (!_player) return;
  auto update = [this] {
    const bool missing = _player && _player->codecsMissing().value();
    if (missing == _codecsMissing) return;
    _codecsMissing = missing;
    emit codecsMissingChanged();
  };
  _codecsSubscription = _player->codecsMissing().addListener(update);
  update();
  _sizeSubscription = _player->videoSize().addListener([this] { updateStale(); });
  if (_online) _onlineWatch = connect(_online, &StateHolder::changed, this, &FlightVideo::updateStale);
  updateStale();
}

void FlightVideo::updateStale() {
  // videoSize is known from the present source's first picture until the source goes.
  const bool picture = _player && _player->videoSize().value().has_value();
  // An online state not yet known does not count as offline. Example: a picture with known() false
  // gives stale false; once known() is true and online() false, the same picture becomes stale and
  // the signal goes out once.
  const bool offline = _online && _online->known() && !_online->online();
  const bool stale = picture && offline;
  if (stale == _pictureStale) return;
  _pictureStale = stale;
  emit pictureStaleChanged();
}

void FlightVideo::showPicture(VideoFramePicture* picture) {
  if (!picture || picture == _picture) return;
  // The item shown before loses the feed first, so the two never hold it together. Without a
  // player the new item is still remembered, but gets no feed.
  if (_picture) _picture->setFeed(nullptr);
  _picture = picture;
  if (_player) picture->setFeed(_player->pictureFeed());
}

void FlightVideo::hidePicture(VideoFramePicture* picture) {
  // Only the item now shown can be hidden: when B has replaced A, a late call for A returns here
  // and B keeps the feed.
  if (!picture || picture != _picture) return;
  picture->setFeed(nullptr);
  _picture = nullptr;
}

void FlightVideo::attach(QObject* sink) {
  // Stored before the player is asked. If the player refuses the sink, it is forgotten again, so
  // detach() and release() do not clear a sink the player never took.
  _sink = sink;
  if (!_player || _player->setVideoSink(sink)) return;
  _sink = nullptr;
  if (_sinkUnavailable) return;
  // Told once the VideoOutput that asked is complete: the view then unloads it.
  QMetaObject::invokeMethod(this, [this] {
    // Two refused sinks can queue this twice before it first runs; the exchange lets only the
    // first one emit.
    if (std::exchange(_sinkUnavailable, true)) return;
    emit sinkUnavailableChanged();
  }, Qt::QueuedConnection);
}

void FlightVideo::detach(QObject* sink) {
  if (!sink || _sink != sink) return;
  _sink = nullptr;
  if (_player) _player->setVideoSink(nullptr);
}

void FlightVideo::release() {
  _codecsSubscription.cancel();
  _sizeSubscription.cancel();
  disconnect(_onlineWatch);
  // The sink and the feed are given back while the pointers are still set. The listeners were cut
  // above, so none of them runs in a half-released state.
  if (_player && _sink) _player->setVideoSink(nullptr);
  if (_picture) _picture->setFeed(nullptr);
  _player = nullptr;
  _online = nullptr;
  _sink = nullptr;
  _picture = nullptr;
}

// --- FlightMenuEntries -------------------------------------------------------------------------

void FlightMenuEntries::update(bool developerMode) {
  std::vector<Row> rows;
  for (MainMenuEntry e : mainMenuEntries(developerMode)) rows.push_back({e, mainMenuEntryRoute(e, developerMode)});
  // rebuild() calls this each time it runs. A model reset makes views recreate their delegates, so
  // equal rows stop here.
  if (rows == _rows) return;
  beginResetModel();
  _rows = std::move(rows);
  endResetModel();
}

QVariant FlightMenuEntries::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = _rows[size_t(index.row())];
  switch (role) {
    case EntryRole: return int(row.entry);
    case LabelRole: return mainMenuEntryText(row.entry);
    case RouteRole: return row.route;
  }
  return {};
}

QHash<int, QByteArray> FlightMenuEntries::roleNames() const {
  return {{EntryRole, "entry"}, {LabelRole, "label"}, {RouteRole, "route"}};
}

// --- FlightScreen ------------------------------------------------------------------------------

FlightScreen::FlightScreen(Inputs inputs, QObject* parent)
    : QObject(parent), _container(inputs.container), _sources(inputs.sources) {
  _keyboard = std::make_unique<FlightKeyboard>(_sources.keyboard);
  _video = std::make_unique<FlightVideo>(_sources.video,
                                         _sources.aircraft ? &_sources.aircraft->droneOnlineProvider() : nullptr);
  FlightControlsInputs controls{.geoFenceSync = _sources.geoFenceSync,
                                .manualControl = _sources.manualControl,
                                .cameraControl = _sources.cameraControl,
                                .cameraTarget = _sources.cameraTarget,
                                .video = _sources.video,
                                .reporter = &inputs.reporter,
                                .clock = &inputs.clock};
  // Without an aircraft these pointers stay unset, and likewise below for the container, map and
  // pairing, so each part has to cope with missing holders.
  if (_sources.aircraft) {
    AircraftState& a = *_sources.aircraft;
    controls.activeDroneManager = &a.activeDroneManagerProvider();
    controls.armed = &a.vehicleArmedStatusProvider();
    controls.vehicleStatus = &a.vehicleStatusProvider();
    controls.gimbalStatus = &a.gimbalCameraStatusStreamProvider();
    controls.positionData = &a.vehiclePositionDataProvider();
  }
  if (_container) {
    controls.gotoMode = &_container->gotoModeActiveProvider();
    if (_container->hasSettings()) controls.flightRules = &_container->flightRulesProvider();
  }
  _controls = std::make_unique<FlightControls>(controls);
  _readouts = std::make_unique<FlightReadouts>(_sources.aircraft, inputs.clock);
  if (_sources.map) {
    _tileLayer = std::make_unique<maparea::MapTileLayerProvider>(_sources.map->mapTileLayerProvider);
  }
  if (_sources.mapTiles) {
    MapTileCacheService* tiles = _sources.mapTiles;
    _http = std::make_shared<TileHttpClient>(inputs.clock, kMaxMapTileBodyBytes);
    const QString origin =
        inputs.tileServerOrigin.isEmpty() ? QString::fromLatin1(kMapTileServerOrigin) : inputs.tileServerOrigin;
    // The lambda holds a plain pointer, so the tile cache service must outlive its use by
    // _baseMapTiles.
    _baseMapTiles = std::make_unique<maparea::BaseMapTiles>(
        [tiles](MapTileLayerType layer) { return tiles->offlineUrlTemplateFor(layer); }, _http, origin);
  }

  mappanels::MapPanelsInputs panels;
  if (_sources.map) {
    panels.fences = &_sources.map->geoFences;
    panels.terrain = &_sources.map->terrain;
  }
  panels.terrainCache = _sources.terrainCache;
  panels.mapTiles = _sources.mapTiles;
  if (hasSettings()) {
    panels.geofenceEnabled = &_container->flightRulesEnableGeofenceProvider();
    panels.warningDistance = &_container->flightRulesWarningDistanceMetersProvider();
  }
  if (_sources.aircraft) {
    panels.online = &_sources.aircraft->droneOnlineProvider();
    panels.armed = &_sources.aircraft->vehicleArmedStatusProvider();
    panels.activeFlight = &_sources.aircraft->activeFlightProvider();
  }
  _panels = std::make_unique<mappanels::MapPanels>(panels);

  // The map gets plain pointers to the tile layer and base tiles owned here, and its fence layers
  // from _panels, so all three are built first and must stay alive while the map uses them.
  maparea::MapAreaHolders holders{.gotoModeActive = _container ? &_container->gotoModeActiveProvider() : nullptr,
                                  .mapTileLayer = _tileLayer.get(),
                                  .baseMapTiles = _baseMapTiles.get(),
                                  .fenceLayers = _panels->fenceLayers(),
                                  .reporter = &inputs.reporter};
  if (_sources.aircraft) {
    AircraftState& a = *_sources.aircraft;
    holders.vehiclePositionData = &a.vehiclePositionDataProvider();
    holders.droneOnline = &a.droneOnlineProvider();
    holders.homePoint = &a.homePointProvider();
    holders.vehicleArmedStatus = &a.vehicleArmedStatusProvider();
    holders.vehicleOnGroundStatus = &a.vehicleOnGroundStatusProvider();
  }
  if (_sources.pairing) {
    holders.gotoTarget = &_sources.pairing->gotoTargetProvider();
    holders.gotoCommand = &_sources.pairing->gotoCommand();
  }
  if (_sources.map) {
    TerrainProviders& terrain = _sources.map->terrain;
    holders.terrainSectors = &terrain.terrainSectorsProvider();
    holders.terrainSelection = &terrain.terrainSelectionProvider();
    holders.terrainSelectedSectorId = &terrain.terrainSelectedSectorIdProvider();
    holders.terrainPanelOpen = &terrain.terrainPanelOpenProvider();
    holders.terrainFocusSector = &terrain.terrainFocusSectorProvider();
    GeoFenceProviders& fences = _sources.map->geoFences;
    holders.geoFencePanelOpen = &fences.geoFencePanelOpenProvider();
    holders.geoFenceFlyTo = &fences.geoFenceFlyToProvider();
    holders.geoFenceEditing = &fences.geoFenceEditingProvider();
    holders.geoFenceDrawingMode = &fences.geoFenceDrawingModeProvider();
    holders.circleDrawingCenter = &fences.circleDrawingCenterProvider();
  }
  _map = std::make_unique<maparea::MapArea>(holders, inputs.clock);

  // Keeps each connection so that release() can cut it; a holder passed here makes rebuild() run
  // whenever it signals a change.
  auto watch = [this](StateHolder& holder) {
    _watches.push_back(connect(&holder, &StateHolder::changed, this, &FlightScreen::rebuild));
  };
  if (hasSettings()) {
    watch(_container->appConfigNotifierProvider());
    watch(_container->networkInterfacesProvider());
    watch(_container->developerModeProvider());
    watch(_container->controlsMappingNotifierProvider());
  }
  if (_container) watch(_container->allTelemetryPanelOpenProvider());
  if (_sources.map) {
    watch(_sources.map->terrain.terrainPanelOpenProvider());
    watch(_sources.map->geoFences.geoFencePanelOpenProvider());
  }
  // Fills in the first state. _shown is still empty, so this run gets past the comparison in
  // rebuild() and emits.
  rebuild();
}

FlightScreen::~FlightScreen() { release(); }

void FlightScreen::release() {
  if (_released) return;
  _released = true;
  // The watches go first, so nothing the parts do while being released can start a rebuild()
  // through them.
  for (auto& c : _watches) disconnect(c);
  _watches.clear();
  _map->release();
  _keyboard->release();
  _controls->release();
  _video->release();
  _readouts->release();
  _panels->release();
  if (_http) _http->close();
  emit changed();
}

void FlightScreen::rebuild() {
  if (hasSettings()) {
    _configuredIp = _container->appConfigNotifierProvider().value().networkInterfaceIp;
    _developerMode = _container->developerModeProvider().value();
    _virtualGamepad = _container->controlsMappingNotifierProvider().value().virtualGamepadEnabled;
    // The previous result goes back in, so the new one can build on addresses seen earlier. The
    // branch without settings leaves the list as it was.
    _knownAddresses = knownInterfaceAddresses(_knownAddresses, _container->networkInterfacesProvider().value());
  } else {
    _configuredIp.clear();
    _developerMode = false;
    _virtualGamepad = false;
  }
  switch (interfaceBannerFor(_configuredIp, _knownAddresses, _developerMode)) {
    case InterfaceBanner::none:
      _banner = Banner::None;
      break;
    case InterfaceBanner::selection:
      _banner = Banner::Selection;
      break;
    case InterfaceBanner::lost:
      _banner = Banner::Lost;
      break;
  }
  _menuEntries->update(_developerMode);
  // The interface list is published anew every 2 s, equal or not: only a change of what
  // the screen shows is told, so a still screen re-evaluates none of its bindings.
  const Shown shown{_banner, lostInterfaceAddress(), _developerMode, _virtualGamepad,
                    allTelemetryPanelOpen(), terrainPanelOpen(), geoFencePanelOpen()};
  if (_shown && *_shown == shown) return;
  _shown = shown;
  emit changed();
}

void FlightScreen::swapViews() {
  _mainView = _mainView == MainView::Video ? MainView::Map : MainView::Video;
  emit mainViewChanged();
}

void FlightScreen::screenClosed() {
  if (_mainView == MainView::Video) return;
  _mainView = MainView::Video;
  // The property already reads Video when this returns; only the signal waits for the event loop,
  // so bindings are told after the current call has finished.
  QMetaObject::invokeMethod(this, &FlightScreen::mainViewChanged, Qt::QueuedConnection);
}

bool FlightScreen::allTelemetryPanelOpen() const {
  return live() && _container && _container->allTelemetryPanelOpenProvider().value();
}
bool FlightScreen::terrainPanelOpen() const { return mapState() && mapState()->terrain.panel().isOpen(); }
bool FlightScreen::geoFencePanelOpen() const { return mapState() && mapState()->geoFences.panel().isOpen(); }

void FlightScreen::togglePanel(Panel panel) {
  if (!live()) return;
  const SidePanel which = panel == Panel::AllTelemetry ? SidePanel::allTelemetry
                          : panel == Panel::Terrain    ? SidePanel::terrain
                                                       : SidePanel::geoFence;
  // Each step changes its notifier synchronously, in the order of the rule.
  for (const SidePanelStep& step : sidePanelToggleSteps(which)) {
    // The panel holders are watched, so rebuild() can run between steps: a toggle that closes one
    // panel and opens another may emit changed() twice.
    const bool close = step.action == SidePanelStep::Action::close;
    switch (step.panel) {
      case SidePanel::allTelemetry:
        // This break leaves the switch only; the steps for other panels still run.
        if (!_container) break;
        if (close) _container->allTelemetryPanelOpenProvider().notifier().close();
        else _container->allTelemetryPanelOpenProvider().notifier().toggle();
        break;
      case SidePanel::terrain:
        if (!mapState()) break;
        if (close) mapState()->terrain.panel().close();  // also clears the sector and area selection
        else mapState()->terrain.panel().toggle();
        break;
      case SidePanel::geoFence:
        if (!mapState()) break;
        if (close) mapState()->geoFences.panel().close();  // also cancels the fence being edited
        else mapState()->geoFences.panel().toggle();
        break;
    }
  }
}

// Generated with the module's type registrations.
void qml_register_types_Kelvane_FlightState();

void registerFlightScreenTypes() {
  maparea::registerMapAreaQmlTypes();
  registerFlightControlsQmlTypes();
  registerTelemetryQmlTypes();
  // A static's initializer runs once however often this is called, and the comma expression gives
  // the void call a value to store. The three calls above are made each time.
  static const bool registered = (qml_register_types_Kelvane_FlightState(), true);
  (void)registered;
}
