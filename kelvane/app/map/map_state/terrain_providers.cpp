#include "kelvane/app/map/map_state/terrain_providers.h"

TerrainProviders::TerrainProviders(TerrainCacheService& terrainCache, MapTileCacheService& mapTileCache,
                                   TerrainSectorDbService& sectorDb, UserReporter& reporter, Clock& clock)
    : _sectors(std::make_unique<TerrainSectorsNotifier>(terrainCache, mapTileCache, sectorDb, reporter, clock)),
      _selection(std::make_unique<TerrainSelectionNotifier>()),
      _selectedSector(std::make_unique<TerrainSelectedSectorNotifier>()),
      _focusSector(std::make_unique<TerrainFocusSectorNotifier>()),
      _panel(std::make_unique<TerrainPanelNotifier>(_selectedSector.notifier(), _selection.notifier())) {
  // The first read of the list: it loads in the background (the notifier keeps itself
  // safe if it is destroyed first).
  (void)_sectors.notifier().build();
}
