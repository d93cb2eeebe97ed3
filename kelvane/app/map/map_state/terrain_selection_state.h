#pragma once
// The terrain panel's interaction state between the map view and the panel: the
// rectangle being selected for a new sector, the panel's open flag, the sector selected
// in the list and the sector the map should focus on. Values only; every new state that
// differs from the old one notifies.
//
//   terrainSelectionProvider         TerrainSelectionNotifier       selection or none
//   terrainPanelOpenProvider         TerrainPanelNotifier           panel open flag
//   terrainSelectedSectorIdProvider  TerrainSelectedSectorNotifier  sector id or none
//   terrainFocusSectorProvider       TerrainFocusSectorNotifier     sector or none

#include <optional>

#include <QString>

#include "kelvane/terrain/models/terrain_sector.h"
#include "geo/src/lat_lng.h"
#include "kelvane/providers/state_holder.h"
#include "kelvane/terrain/terrain_types.h"

// The two corners the pilot has marked; immutable. The empty selection has neither.
struct TerrainSelection {
  std::optional<LatLng> firstCorner;
  std::optional<LatLng> secondCorner;

  bool operator==(const TerrainSelection&) const = default;

  // South/north: the lower/higher latitude, west/east: the lower/higher longitude of the
  // corners; none unless both are set.
  std::optional<TerrainBounds> bounds() const;
};

class TerrainSelectionNotifier : public StateNotifier<std::optional<TerrainSelection>> {
 public:
  TerrainSelectionNotifier() : StateNotifier(std::nullopt) {}

  // The empty selection (also while one is in progress: its corners are dropped).
  void startSelection();
  // That first corner and no second corner.
  void setFirstCorner(LatLng corner);
  // The current first corner (none without a selection) and that second corner.
  void setSecondCorner(LatLng corner);
  // First corner (south, west), second corner (north, east): while a corner is dragged.
  void setBounds(double south, double west, double north, double east);
  void clear();

 private:
  void set(std::optional<TerrainSelection> next);
};

class TerrainSelectedSectorNotifier : public StateNotifier<std::optional<QString>> {
 public:
  TerrainSelectedSectorNotifier() : StateNotifier(std::nullopt) {}
  void set(std::optional<QString> id);
  void clear() { set(std::nullopt); }
};

class TerrainFocusSectorNotifier : public StateNotifier<std::optional<TerrainSector>> {
 public:
  TerrainFocusSectorNotifier() : StateNotifier(std::nullopt) {}
  void set(std::optional<TerrainSector> sector);
  void clear() { set(std::nullopt); }
};

class TerrainPanelNotifier : public StateNotifier<bool> {
 public:
  TerrainPanelNotifier(TerrainSelectedSectorNotifier& selectedSector, TerrainSelectionNotifier& selection)
      : StateNotifier(false), _selectedSector(selectedSector), _selection(selection) {}

  bool isOpen() const { return state(); }
  // close() when open, else open.
  void toggle();
  // Closes, then clears the selected sector and the area selection.
  void close();

 private:
  TerrainSelectedSectorNotifier& _selectedSector;
  TerrainSelectionNotifier& _selection;
};

class TerrainSelectionProvider : public NotifierHolder<TerrainSelectionNotifier> {
  Q_OBJECT
  Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
  Q_PROPERTY(int cornerCount READ cornerCount NOTIFY changed)
 public:
  using NotifierHolder<TerrainSelectionNotifier>::NotifierHolder;
  bool selecting() const { return value().has_value(); }
  int cornerCount() const {
    return value() ? int(value()->firstCorner.has_value()) + int(value()->secondCorner.has_value()) : 0;
  }
};

class TerrainPanelOpenProvider : public NotifierHolder<TerrainPanelNotifier> {
  Q_OBJECT
  Q_PROPERTY(bool open READ isOpen NOTIFY changed)
 public:
  using NotifierHolder<TerrainPanelNotifier>::NotifierHolder;
  bool isOpen() const { return value(); }
};

class TerrainSelectedSectorIdProvider : public NotifierHolder<TerrainSelectedSectorNotifier> {
  Q_OBJECT
  // Empty when no sector is selected.
  Q_PROPERTY(QString sectorId READ sectorId NOTIFY changed)
 public:
  using NotifierHolder<TerrainSelectedSectorNotifier>::NotifierHolder;
  QString sectorId() const { return value().value_or(QString()); }
};

class TerrainFocusSectorProvider : public NotifierHolder<TerrainFocusSectorNotifier> {
  Q_OBJECT
  Q_PROPERTY(bool pending READ pending NOTIFY changed)
 public:
  using NotifierHolder<TerrainFocusSectorNotifier>::NotifierHolder;
  bool pending() const { return value().has_value(); }
};
