#pragma once
// MapArea: everything the flight screen's maps read, in one object: the station's
// holders, the station's clock, the base-map tiles and the fence layers. Whoever composes
// the flight screen makes it; each map (MapView's `area`) reads it, so an input keeps one
// name from the holder that feeds it to the map that uses it.
//
// Contract:
//  - Every holder may be missing (null): the map reads it as "none / false". The holders
//    given must outlive this object or its release(), whichever comes first.
//  - release() drops every input at once (they read as null from then on) and tells the
//    maps through inputsReleased(); it is called before the holders go. The clock stays:
//    it must outlive this object.
//  - The maps' marker motion and held taps run on this clock (tile fades stay on the
//    system clock).
// Event loop only.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "common/time/monotonic_clock.h"
#include "kelvane/app/aircraft_state/aircraft_stream_providers.h"
#include "kelvane/app/aircraft_state/vehicle_state_providers.h"
#include "kelvane/app/map/goto/goto_command.h"
#include "kelvane/app/map/map_state/geo_fence_state.h"
#include "kelvane/app/map/map_area/map_area_inputs.h"
#include "kelvane/app/map/map_state/terrain_sectors_notifier.h"
#include "kelvane/app/map/map_state/terrain_selection_state.h"
#include "kelvane/app/map/panels/fence_layer_source.h"
#include "kelvane/providers/config_providers.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/providers/flag_notifiers.h"

namespace maparea {

// Each named after the holder that feeds it.
struct MapAreaHolders {
  VehiclePositionDataProvider* vehiclePositionData = nullptr;
  DroneOnlineProvider* droneOnline = nullptr;
  HomePointProvider* homePoint = nullptr;
  BoolSelection* vehicleArmedStatus = nullptr;
  BoolSelection* vehicleOnGroundStatus = nullptr;
  GotoTargetProvider* gotoTarget = nullptr;
  FlagNotifierProvider* gotoModeActive = nullptr;
  GotoCommand* gotoCommand = nullptr;
  // The stored sectors: the terrain state's holder, or any holder of the same list.
  Holder<AsyncValue<TerrainSectorList>>* terrainSectors = nullptr;
  TerrainSelectionProvider* terrainSelection = nullptr;
  TerrainSelectedSectorIdProvider* terrainSelectedSectorId = nullptr;
  TerrainPanelOpenProvider* terrainPanelOpen = nullptr;
  TerrainFocusSectorProvider* terrainFocusSector = nullptr;
  GeoFencePanelOpenProvider* geoFencePanelOpen = nullptr;
  GeoFenceFlyToProvider* geoFenceFlyTo = nullptr;
  GeoFenceEditingProvider* geoFenceEditing = nullptr;
  GeoFenceDrawingModeProvider* geoFenceDrawingMode = nullptr;
  CircleDrawingCenterProvider* circleDrawingCenter = nullptr;
  MapTileLayerProvider* mapTileLayer = nullptr;
  BaseMapTiles* baseMapTiles = nullptr;
  // What the geo-fence layers show (shared by the main and the inset map).
  mappanels::FenceLayerSource* fenceLayers = nullptr;
  // Where the taps' refusals are said.
  UserReporter* reporter = nullptr;
};

class MapArea : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the flight screen")

  // The inputs QML binds itself; null after release().
  Q_PROPERTY(maparea::MapTileLayerProvider* mapTileLayer READ mapTileLayer NOTIFY inputsReleased)
  Q_PROPERTY(mappanels::FenceLayerSource* fenceLayers READ fenceLayers NOTIFY inputsReleased)

 public:
  MapArea(MapAreaHolders holders, Clock& clock, QObject* parent = nullptr)
      : QObject(parent), _holders(holders), _clock(clock) {}

  // All null after release().
  const MapAreaHolders& holders() const { return _holders; }
  Clock& clock() const { return _clock; }
  MapTileLayerProvider* mapTileLayer() const { return _holders.mapTileLayer; }
  mappanels::FenceLayerSource* fenceLayers() const { return _holders.fenceLayers; }
  bool released() const { return _released; }

  void release() {
    if (_released) return;
    _released = true;
    _holders = {};
    emit inputsReleased();
  }

 signals:
  void inputsReleased();

 private:
  MapAreaHolders _holders;
  Clock& _clock;
  bool _released = false;
};

}  // namespace maparea
