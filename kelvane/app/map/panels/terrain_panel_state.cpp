/*
 * Feeds the terrain panel from the terrain providers: the sector rows, the corner selection's step
 * and the download estimate. A change in any of the three watched providers runs refresh(), which
 * updates the row model, works out the estimate again and emits changed(). download() trusts the
 * estimate left by the last refresh(), while step(), loading() and failed() read the providers
 * when called. Actions go to the notifiers, and their effect returns through the listeners.
 */
#include "kelvane/app/map/panels/terrain_panel_state.h"

#include <cmath>

#include "kelvane/terrain/map_tile_cache_service.h"
#include "kelvane/terrain/terrain_cache_service.h"

namespace mappanels {

QVariant SectorListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(_sectors.size())) return {};
  const TerrainSector& s = _sectors[size_t(index.row())];
  switch (role) {
    case IdRole: return s.id;
    case BoundsRole: return s.boundsLabel();
    case DownloadingRole: return s.isDownloading;
    case SelectedRole: return _selected && *_selected == s.id;
    case ProgressRole: return s.progress();
    // Turns the fraction into a whole percentage, rounded to the nearest: 0.456 gives 46.
    case PercentRole: return qint64(std::llround(s.progress() * 100));
    case TerrainDoneRole: return qint64(s.downloadedTiles);
    case TerrainTotalRole: return qint64(s.totalTiles);
    case MapDoneRole: return qint64(s.downloadedMapTiles);
    case MapTotalRole: return qint64(s.mapTotalTiles);
    case SizeRole: return s.sizeEstimateLabel();
  }
  return {};
}

QHash<int, QByteArray> SectorListModel::roleNames() const {
  return {{IdRole, "sectorId"},           {BoundsRole, "boundsLabel"},     {DownloadingRole, "downloading"},
          {SelectedRole, "selected"},     {ProgressRole, "progress"},      {PercentRole, "percent"},
          {TerrainDoneRole, "terrainDone"}, {TerrainTotalRole, "terrainTotal"}, {MapDoneRole, "mapDone"},
          {MapTotalRole, "mapTotal"},     {SizeRole, "sizeLabel"}};
}

void SectorListModel::reset(TerrainSectorList sectors, std::optional<QString> selected) {
  if (sectors == _sectors && selected == _selected) return;
  if (sectors.size() == _sectors.size()) {
    // Same rows (progress or selection changed): update in place, so the list keeps its
    // scroll position and the rows their items.
    bool sameIds = true;
    // Ids are compared position by position, so the same sectors in another order count as
    // different rows and take the full reset below.
    for (size_t i = 0; i < sectors.size() && sameIds; ++i) sameIds = sectors[i].id == _sectors[i].id;
    if (sameIds) {
      _sectors = std::move(sectors);
      _selected = std::move(selected);
      // With no rows, a change of selection alone still gets here, and there is no first or last
      // index to report.
      if (!_sectors.empty()) emit dataChanged(index(0), index(int(_sectors.size()) - 1));
      return;
    }
  }
  beginResetModel();
  _sectors = std::move(sectors);
  _selected = std::move(selected);
  endResetModel();
}

TerrainPanelState::TerrainPanelState(const MapPanelsInputs& inputs, QObject* parent)
    : QObject(parent), _in(inputs), _model(this) {
  if (_in.terrain) {
    // Generic because the three holders differ in type; the subscriptions are kept so that
    // release() can end them.
    auto on = [this](auto& holder) {
      _subscriptions.push_back(holder.listen([this](const auto&, const auto&) { refresh(); }));
    };
    on(_in.terrain->terrainSectorsProvider());
    on(_in.terrain->terrainSelectionProvider());
    on(_in.terrain->terrainSelectedSectorIdProvider());
  }
  refresh();
}

void TerrainPanelState::release() {
  _subscriptions.clear();
  // Empties the whole input set, caches included, so the refresh() below clears the rows and the
  // estimate.
  _in = {};
  refresh();
}

const TerrainSectorList& TerrainPanelState::listed() const {
  // Static, so the returned reference stays valid; it also stands in when the provider holds no
  // list.
  static const TerrainSectorList none;
  if (!_in.terrain) return none;
  const TerrainSectorList* list = _in.terrain->terrainSectorsProvider().value().valueOrNull();
  return list ? *list : none;
}

void TerrainPanelState::refresh() {
  _model.reset(listed(), _in.terrain ? _in.terrain->terrainSelectedSectorIdProvider().value() : std::nullopt);
  // Starts from the default, so a cleared or half-made selection, or bounds without an extent,
  // leaves no old figures behind.
  _estimate = {};
  if (_in.terrain && _in.terrainCache && _in.mapTiles) {
    const auto& selection = _in.terrain->terrainSelectionProvider().value();
    const std::optional<TerrainBounds> b = selection ? selection->bounds() : std::nullopt;
    if (b) {
      // Both tile counts use this one aligned extent instead of the raw corners, so terrain and
      // map tiles are counted over the same area.
      const std::optional<TerrainBounds> extent = _in.terrainCache->tileAlignedExtent(b->south, b->west, b->north, b->east);
      if (extent) {
        _estimate = terrainpanel::downloadEstimate(
            _in.terrainCache->countTilesInBounds(extent->south, extent->west, extent->north, extent->east),
            _in.mapTiles->countTilesInBounds(extent->south, extent->west, extent->north, extent->east,
                                             TerrainSectorsNotifier::kMapHighestZoom));
      }
    }
  }
  emit changed();
}

bool TerrainPanelState::selecting() const {
  return _in.terrain && _in.terrain->terrainSelectionProvider().value().has_value();
}

TerrainPanelState::Step TerrainPanelState::step() const {
  // Must come first, as the next line dereferences the selection. No selection and one without
  // corners both give FirstCorner; selecting() tells them apart.
  if (!selecting()) return Step::FirstCorner;
  const TerrainSelection& s = *_in.terrain->terrainSelectionProvider().value();
  switch (terrainpanel::selectionStep(s.firstCorner.has_value(), s.secondCorner.has_value())) {
    case terrainpanel::SelectionStep::complete: return Step::Complete;
    case terrainpanel::SelectionStep::secondCorner: return Step::SecondCorner;
    case terrainpanel::SelectionStep::firstCorner: break;
  }
  return Step::FirstCorner;
}

bool TerrainPanelState::loading() const {
  return _in.terrain && _in.terrain->terrainSectorsProvider().value().isLoading();
}

bool TerrainPanelState::failed() const {
  // Loading wins: an error is reported only when the provider is not loading.
  return _in.terrain && !loading() && _in.terrain->terrainSectorsProvider().value().hasError();
}

QString TerrainPanelState::errorText() const {
  if (!failed()) return {};
  const ErrorPtr& e = _in.terrain->terrainSectorsProvider().value().error();
  return QString::fromStdString(userText(*e));
}

void TerrainPanelState::startSelection() {
  if (_in.terrain) _in.terrain->selection().startSelection();
}

void TerrainPanelState::clearSelection() {
  if (_in.terrain) _in.terrain->selection().clear();
}

void TerrainPanelState::close() {
  if (_in.terrain) _in.terrain->panel().close();
}

void TerrainPanelState::download() {
  // Complete means both corners are set, which the dereferenced bounds below rely on.
  if (!_in.terrain || step() != Step::Complete || !_estimate.allowed) return;
  const TerrainBounds b = *_in.terrain->terrainSelectionProvider().value()->bounds();
  _in.terrain->sectors().downloadSector(b.south, b.west, b.north, b.east);  // started, not awaited
  // Comes last, as the bounds are read from the selection. Clearing it also takes step() back to
  // FirstCorner, so a second tap does not start the same download again.
  _in.terrain->selection().clear();
}

void TerrainPanelState::toggleSelected(const QString& sectorId) {
  if (!_in.terrain) return;
  const auto& selected = _in.terrain->terrainSelectedSectorIdProvider().value();
  // Tapping the selected sector deselects it; another one replaces it, so at most one is selected.
  if (selected && *selected == sectorId) _in.terrain->selectedSector().clear();
  else _in.terrain->selectedSector().set(sectorId);
}

void TerrainPanelState::flyTo(const QString& sectorId) {
  if (!_in.terrain) return;
  // The map gets the whole sector, not its id; an id no longer listed does nothing.
  for (const TerrainSector& s : listed()) {
    if (s.id == sectorId) return _in.terrain->focusSector().set(s);
  }
}

void TerrainPanelState::confirmed(const QString& sectorId, bool wasDownloading) {
  if (!_in.terrain) return;
  // The caller says what was confirmed: if the download ends while the question is open, a
  // confirmed cancel does not turn into a deletion.
  if (wasDownloading) _in.terrain->sectors().cancelDownload(sectorId);
  else _in.terrain->sectors().deleteSector(sectorId);  // started, not awaited
}

}  // namespace mappanels
