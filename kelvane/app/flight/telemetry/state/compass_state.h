#pragma once
// The heading strip's state: the CompassController (the markers the strip shows, owned
// by the flight screen's read-outs), the home marker that keeps one marker in step with
// the bearing and distance to home, and HeadingTape, the item that paints the tape.
// Event loop only.

#include <algorithm>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/flight/telemetry/rules/compass_rules.h"
#include "kelvane/app/aircraft_state/vehicle_state_providers.h"

// A change-notifying list of markers, empty at creation; each change resets the model
// and emits changed().
class CompassController : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The compass comes with the flight screen.")
  Q_PROPERTY(int count READ count NOTIFY changed)

 public:
  enum Role { BearingRole = Qt::UserRole + 1, ColorRole, LabelRole, DistanceTextRole };
  using QAbstractListModel::QAbstractListModel;

  void addMarker(compass::Marker marker);
  void clearMarkers();
  const std::vector<compass::Marker>& markers() const { return _markers; }
  int count() const { return int(_markers.size()); }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void changed();

 private:
  std::vector<compass::Marker> _markers;
};

// The strip's inputs: the aircraft's heading (0 without a position).
class HeadingStripState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The heading strip comes with the flight screen.")
  Q_PROPERTY(double headingDeg READ headingDeg NOTIFY headingChanged)
  Q_PROPERTY(CompassController* controller READ controller CONSTANT)

 public:
  HeadingStripState(Holder<std::optional<VehiclePositionData>>* position, CompassController* controller, QObject* parent = nullptr);
  double headingDeg() const { return _headingDeg; }
  CompassController* controller() const { return _controller; }
  // The strip's size for a width offered by its parent (the screen width when unbounded).
  Q_INVOKABLE QSizeF stripSize(double availableWidth, double screenWidth) const;
  void release() { _position = Subscription(); }

 signals:
  void headingChanged();

 private:
  CompassController* _controller;
  double _headingDeg = 0;
  Subscription _position;
};

// Keeps the home marker of the controller in step with the home point and the aircraft's
// position (see compass::HomeMarkerRule). Reads both once when made.
class HomePointCompassMarker : public QObject {
  Q_OBJECT

 public:
  HomePointCompassMarker(Holder<std::optional<GeoPoint>>* home, Holder<std::optional<VehiclePositionData>>* position, CompassController& controller,
                         QObject* parent = nullptr);
  void release();

 private:
  void apply(const compass::HomeMarkerRule::Action& action);

  CompassController& _controller;
  compass::HomeMarkerRule _rule;
  Subscription _home;
  Subscription _position;
};

// The tape: ticks, degree labels, cardinal letters, the markers and the heading
// indicator, painted from compass::layoutTape. Repainted when the markers, the scale or
// the size change, and when the heading changes by enough to move the tape
// (compass::kTapeMinimumMovePx); the tape draws the heading it was last repainted for.
// The tape is tapeHeight high and the item's width less `sideRoom` on each side; the
// item is taller and wider than the tape so that the labels at the tape's ends and the
// degree labels below it are drawn whole (a painted item clips to its own size).
class HeadingTape : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double headingDeg READ headingDeg WRITE setHeadingDeg NOTIFY headingDegChanged)
  Q_PROPERTY(double scaleB READ scaleB WRITE setScaleB NOTIFY scaleBChanged)
  Q_PROPERTY(double tapeHeight READ tapeHeight WRITE setTapeHeight NOTIFY scaleBChanged)
  Q_PROPERTY(double sideRoom READ sideRoom WRITE setSideRoom NOTIFY scaleBChanged)
  Q_PROPERTY(CompassController* controller READ controller WRITE setController NOTIFY controllerChanged)

 public:
  explicit HeadingTape(QQuickItem* parent = nullptr);
  double headingDeg() const { return _headingDeg; }
  void setHeadingDeg(double heading);
  double scaleB() const { return _scaleB; }
  void setScaleB(double b);
  double tapeHeight() const { return _tapeHeight; }
  void setTapeHeight(double h);
  double sideRoom() const { return _sideRoom; }
  void setSideRoom(double room);
  CompassController* controller() const { return _controller; }
  void setController(CompassController* controller);
  void paint(QPainter* painter) override;
  // The heading the tape is drawn for, and how often it was painted.
  double drawnHeadingDeg() const { return _drawnHeadingDeg; }
  int paints() const { return _paints; }

 signals:
  void headingDegChanged();
  void scaleBChanged();
  void controllerChanged();

 private:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  // The tape's width: the item's less the room on each side.
  double tapeWidth() const { return std::max(0.0, width() - 2 * _sideRoom); }
  // Asks for a repaint at the present heading.
  void redraw();

  double _headingDeg = 0;
  double _drawnHeadingDeg = 0;
  int _paints = 0;
  double _scaleB = 1;
  double _tapeHeight = 42;
  double _sideRoom = 0;
  QPointer<CompassController> _controller;
  QMetaObject::Connection _controllerConnection;
};
