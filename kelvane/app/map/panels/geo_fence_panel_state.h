#pragma once
// GeoFencePanelState: the geo-fence panel (list, header, editor and point list) over the
// geo-fence notifiers. It keeps nothing of its own but the panel's own notice after a
// Save it refused ("Draw the geofence first", "The geofence's edges cross: move a
// point", shown by the panel, not through the user reports); the fences, the edited
// fence and the drawing mode are the notifiers'. Every editor control writes
// straight into the edited fence; nothing is stored before Save.
//
// A shape switch also clears a pending circle centre: the switch resets the circle to an
// empty one, so a centre tapped before it would otherwise be taken as the new circle's.
// Event loop only; with null providers every operation does nothing.

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/map/map_state/geo_fence_state.h"

namespace mappanels {

// The saved fences in list order, then the stored rows that could not be read: those
// are "unreadable", with their fence id and the name where it reads ("" otherwise), and
// are neither restricted nor drawn.
class FenceListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Comes with the geo-fence panel.")
 public:
  enum Role { NameRole = Qt::UserRole + 1, RestrictedRole, HasGeometryRole, UnreadableRole, FenceIdRole };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(_fences.size() + _unreadable.size());
  }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void reset(std::vector<GeoFence> fences, std::vector<UnreadableGeoFence> unreadable);
  const std::vector<GeoFence>& fences() const { return _fences; }
  // The fence id of a row of either kind; 0 outside the rows.
  int64_t fenceIdAt(int row) const;

 private:
  std::vector<GeoFence> _fences;
  std::vector<UnreadableGeoFence> _unreadable;
};

// The edited polygon's vertices: their number from 1 and their coordinates (6 decimals).
class FencePointModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Comes with the geo-fence panel.")
 public:
  enum Role { NumberRole = Qt::UserRole + 1, LatitudeRole, LongitudeRole };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_points.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void reset(std::vector<LatLng> points);

 private:
  std::vector<LatLng> _points;
};

class GeoFencePanelState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Comes with the flight screen.")

  Q_PROPERTY(mappanels::FenceListModel* fences READ fences CONSTANT)
  Q_PROPERTY(mappanels::FencePointModel* points READ points CONSTANT)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(int pointCount READ pointCount NOTIFY changed)
  Q_PROPERTY(bool editing READ editing NOTIFY changed)
  // The edited fence's values (empty / false / 0 while none is edited).
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(bool restricted READ restricted NOTIFY changed)
  Q_PROPERTY(bool circle READ circle NOTIFY changed)
  Q_PROPERTY(double opacity READ opacity NOTIFY changed)
  Q_PROPERTY(QString opacityText READ opacityText NOTIFY changed)
  Q_PROPERTY(Hint hint READ hint NOTIFY changed)
  Q_PROPERTY(QString radiusText READ radiusText NOTIFY changed)
  // The panel's own notice after a Save it refused; cleared by the next action.
  Q_PROPERTY(Notice notice READ notice NOTIFY changed)

 public:
  enum class Hint { None, AddVertices, PlaceCenter, SetRadius, UpdateRadius };
  Q_ENUM(Hint)
  // Why a Save did nothing: the fence has no geometry yet, or its edges cross.
  enum class Notice { None, DrawFirst, CrossesItself };
  Q_ENUM(Notice)

  explicit GeoFencePanelState(GeoFenceProviders* fences, QObject* parent = nullptr);

  FenceListModel* fences() { return &_list; }
  FencePointModel* points() { return &_points; }
  int count() const { return _list.rowCount(); }
  int pointCount() const { return _points.rowCount(); }
  bool editing() const { return edited() != nullptr; }
  QString name() const;
  bool restricted() const;
  bool circle() const;
  double opacity() const;
  QString opacityText() const;
  // The drawing step's hint: none while idle, nor for a polygon without points, whose point
  // list says "Tap the map to place points" itself.
  Hint hint() const;
  // "850 m" below 1000 m, else "1.25 km"; "0 m" without a radius.
  QString radiusText() const;
  Notice notice() const { return _notice; }

  Q_INVOKABLE void add();
  Q_INVOKABLE void save();
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void close();
  Q_INVOKABLE void select(int row);
  Q_INVOKABLE void showOnMap(int row);
  Q_INVOKABLE void remove(int row);
  Q_INVOKABLE void setName(const QString& name);
  Q_INVOKABLE void setRestricted(bool restricted);
  Q_INVOKABLE void setCircle(bool circle);
  Q_INVOKABLE void setOpacity(double opacity);
  Q_INVOKABLE void removePoint(int index);
  Q_INVOKABLE void dismissNotice();

  void release();

 signals:
  void changed();

 private:
  const GeoFence* edited() const;
  void refresh();
  void setNotice(Notice notice);

  GeoFenceProviders* _fences;
  FenceListModel _list;
  FencePointModel _points;
  Notice _notice = Notice::None;
  std::vector<Subscription> _subscriptions;
};

}  // namespace mappanels
