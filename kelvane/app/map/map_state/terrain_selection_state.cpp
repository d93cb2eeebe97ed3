/*
 * Holds the rules for when terrain state changes. Each set() compares the new value with the held
 * one first, so repeating the same input notifies nobody. The corner setters build a whole new
 * selection from the old one instead of changing it in place, and closing the panel also resets
 * the two notifiers it refers to.
 */
#include "kelvane/app/map/map_state/terrain_selection_state.h"

#include <algorithm>

std::optional<TerrainBounds> TerrainSelection::bounds() const {
  if (!firstCorner || !secondCorner) return std::nullopt;
  const LatLng& a = *firstCorner;
  const LatLng& b = *secondCorner;
  // Corners may be marked in any order: (47, 9) then (46, 8) gives south 46, west 8, north 47,
  // east 9.
  return TerrainBounds{std::min(a.latitude, b.latitude), std::min(a.longitude, b.longitude),
                       std::max(a.latitude, b.latitude), std::max(a.longitude, b.longitude)};
}

void TerrainSelectionNotifier::set(std::optional<TerrainSelection> next) {
  if (next != state()) setState(std::move(next));
}

void TerrainSelectionNotifier::startSelection() { set(TerrainSelection{}); }

void TerrainSelectionNotifier::setFirstCorner(LatLng corner) { set(TerrainSelection{corner, std::nullopt}); }

void TerrainSelectionNotifier::setSecondCorner(LatLng corner) {
  std::optional<LatLng> first = state() ? state()->firstCorner : std::nullopt;
  set(TerrainSelection{first, corner});
}

void TerrainSelectionNotifier::setBounds(double south, double west, double north, double east) {
  set(TerrainSelection{LatLng{south, west}, LatLng{north, east}});
}

void TerrainSelectionNotifier::clear() { set(std::nullopt); }

void TerrainSelectedSectorNotifier::set(std::optional<QString> id) {
  if (id != state()) setState(std::move(id));
}

void TerrainFocusSectorNotifier::set(std::optional<TerrainSector> sector) {
  if (sector != state()) setState(std::move(sector));
}

void TerrainPanelNotifier::toggle() {
  if (state()) close();
  else setState(true);
}

void TerrainPanelNotifier::close() {
  if (state()) setState(false);
  // Outside the check above, so both are cleared even if the panel was already closed.
  _selectedSector.clear();
  _selection.clear();
}
