#pragma once
// TerrainPanelState: the terrain sector panel over the terrain holders: the selection's
// status and download estimate, the sector list, and the panel's actions. It keeps no
// state: closing and reopening the panel shows the same list and selection.
//
// The estimate is counted over the zoom-14-tile-aligned extent of the marked corners
// (16 KB per elevation tile, 48 KB per base-map tile of zooms 8 to 17 of both layers);
// above 5 GB Download is refused. Download itself takes the corners as marked (the
// notifier aligns them). A confirmation acts on the sector as it was listed when it
// was asked: a download cancelled, or a stored sector deleted.
// Event loop only; with null inputs every operation does nothing.

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/map/panels/map_panels_inputs.h"
#include "kelvane/app/map/map_state/fence_geometry/terrain_panel_rules.h"

namespace mappanels {

class SectorListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Comes with the terrain panel.")
 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    BoundsRole,
    DownloadingRole,
    SelectedRole,
    ProgressRole,
    PercentRole,
    TerrainDoneRole,
    TerrainTotalRole,
    MapDoneRole,
    MapTotalRole,
    SizeRole
  };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_sectors.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void reset(TerrainSectorList sectors, std::optional<QString> selected);

 private:
  TerrainSectorList _sectors;
  std::optional<QString> _selected;
};

class TerrainPanelState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Comes with the flight screen.")

  Q_PROPERTY(mappanels::SectorListModel* sectors READ sectors CONSTANT)
  Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
  Q_PROPERTY(Step step READ step NOTIFY changed)
  Q_PROPERTY(double terrainTiles READ terrainTiles NOTIFY changed)
  Q_PROPERTY(double mapTiles READ mapTiles NOTIFY changed)
  Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
  Q_PROPERTY(bool downloadAllowed READ downloadAllowed NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)

 public:
  enum class Step { FirstCorner, SecondCorner, Complete };
  Q_ENUM(Step)

  explicit TerrainPanelState(const MapPanelsInputs& inputs, QObject* parent = nullptr);

  SectorListModel* sectors() { return &_model; }
  bool selecting() const;
  Step step() const;
  double terrainTiles() const { return double(_estimate.terrainTiles); }
  double mapTiles() const { return double(_estimate.mapTiles); }
  QString sizeText() const { return QString::fromStdString(terrainpanel::sizeText(_estimate.sizeKb)); }
  bool downloadAllowed() const { return _estimate.allowed; }
  bool loading() const;
  bool failed() const;
  QString errorText() const;
  int count() const { return _model.rowCount(); }

  Q_INVOKABLE void startSelection();
  Q_INVOKABLE void clearSelection();
  Q_INVOKABLE void close();
  // Starts the download of the marked area (refused above the limit) and ends the
  // selection.
  Q_INVOKABLE void download();
  Q_INVOKABLE void toggleSelected(const QString& sectorId);
  Q_INVOKABLE void flyTo(const QString& sectorId);
  // The confirmed action for the sector as listed when the dialog opened.
  Q_INVOKABLE void confirmed(const QString& sectorId, bool wasDownloading);

  void release();

 signals:
  void changed();

 private:
  void refresh();
  const TerrainSectorList& listed() const;

  MapPanelsInputs _in;
  SectorListModel _model;
  terrainpanel::DownloadEstimate _estimate;
  std::vector<Subscription> _subscriptions;
};

}  // namespace mappanels
