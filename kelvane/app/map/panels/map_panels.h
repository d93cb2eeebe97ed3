#pragma once
// MapPanels: the flight screen's geo-fence and terrain panels and the state of the map's
// fence layers, reached from QML as `Station.flight.panels`. Made by the flight screen
// from the station's holders; release() drops every holder (the exit sequence releases
// before the holders go). Event loop only.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/map/panels/fence_layer_source.h"
#include "kelvane/app/map/panels/geo_fence_panel_state.h"
#include "kelvane/app/map/panels/map_panels_inputs.h"
#include "kelvane/app/map/panels/terrain_panel_state.h"

namespace mappanels {

class MapPanels : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The map panels come with the flight screen.")
  Q_PROPERTY(mappanels::FenceLayerSource* fenceLayers READ fenceLayers CONSTANT)
  Q_PROPERTY(mappanels::GeoFencePanelState* geoFence READ geoFence CONSTANT)
  Q_PROPERTY(mappanels::TerrainPanelState* terrain READ terrain CONSTANT)

 public:
  explicit MapPanels(const MapPanelsInputs& inputs, QObject* parent = nullptr);

  FenceLayerSource* fenceLayers() { return &_fenceLayers; }
  GeoFencePanelState* geoFence() { return &_geoFence; }
  TerrainPanelState* terrain() { return &_terrain; }

  void release();

 private:
  FenceLayerSource _fenceLayers;
  GeoFencePanelState _geoFence;
  TerrainPanelState _terrain;
};

// Registers Kelvane.MapPanels (idempotent); once before loading QML.
void registerMapPanelsQmlTypes();

}  // namespace mappanels
