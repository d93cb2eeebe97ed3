/*
 * Builds the panels' three objects from one set of inputs and releases them together.
 */
#include "kelvane/app/map/panels/map_panels.h"

// Generated with the module's type registrations.
void qml_register_types_Kelvane_MapPanels();

namespace mappanels {

MapPanels::MapPanels(const MapPanelsInputs& inputs, QObject* parent)
    : QObject(parent), _fenceLayers(inputs, this), _geoFence(inputs.fences, this), _terrain(inputs, this) {}

void MapPanels::release() {
  _fenceLayers.release();
  _geoFence.release();
  _terrain.release();
}

void registerMapPanelsQmlTypes() {
  // The static's initialiser runs once, so later calls register nothing; the comma gives it a
  // value.
  static const bool registered = (qml_register_types_Kelvane_MapPanels(), true);
  (void)registered;
}

}  // namespace mappanels
