#pragma once
// The terrain panel's holders, wired to each other: the sector list with its downloads
// and the four interaction holders. Made once the three terrain services exist (the
// container makes it on first use); the sector list starts loading when made.

#include "kelvane/providers/error_providers.h"
#include "kelvane/app/map/map_state/terrain_sectors_notifier.h"
#include "kelvane/app/map/map_state/terrain_selection_state.h"
#include "common/time/monotonic_clock.h"

class TerrainProviders {
 public:
  TerrainProviders(TerrainCacheService& terrainCache, MapTileCacheService& mapTileCache,
                   TerrainSectorDbService& sectorDb, UserReporter& reporter, Clock& clock);
  TerrainProviders(const TerrainProviders&) = delete;
  TerrainProviders& operator=(const TerrainProviders&) = delete;

  TerrainSectorsProvider& terrainSectorsProvider() { return _sectors; }
  TerrainSelectionProvider& terrainSelectionProvider() { return _selection; }
  TerrainPanelOpenProvider& terrainPanelOpenProvider() { return _panel; }
  TerrainSelectedSectorIdProvider& terrainSelectedSectorIdProvider() { return _selectedSector; }
  TerrainFocusSectorProvider& terrainFocusSectorProvider() { return _focusSector; }

  TerrainSectorsNotifier& sectors() { return _sectors.notifier(); }
  TerrainSelectionNotifier& selection() { return _selection.notifier(); }
  TerrainPanelNotifier& panel() { return _panel.notifier(); }
  TerrainSelectedSectorNotifier& selectedSector() { return _selectedSector.notifier(); }
  TerrainFocusSectorNotifier& focusSector() { return _focusSector.notifier(); }

 private:
  // Declared in dependency order: destroyed in reverse, dependants first.
  TerrainSectorsProvider _sectors;
  TerrainSelectionProvider _selection;
  TerrainSelectedSectorIdProvider _selectedSector;
  TerrainFocusSectorProvider _focusSector;
  TerrainPanelOpenProvider _panel;
};
