#pragma once
// MapViewState: the state of one flight-screen map (main or inset) over a MapCanvas. It
// watches the holders of its MapArea (`area`, given at creation), keeps the aircraft
// arrow's motion, decides the gestures, the following, the camera fits, the taps and the
// drags (map_view_rules.h), and fills the map's layers; MapView.qml only lays them out.
//
// Contract:
//  - `interactive` and `preview` are set once, at creation (MapView's flags); the inset
//    map (not interactive) takes no gesture and no tap and ignores the side panels and the
//    fly-to requests.
//  - The camera starts, when the component is complete, on the aircraft (or 25.2048,
//    55.2708) at zoom 17, zoom kept in 8..17; later changes of the inputs move the layers
//    and the gestures, never reset the camera.
//  - Every input may be null: a null holder counts as "none / false". The area must outlive
//    this object or release its holders first; once it has, the map reads none of them.
//  - The arrow's steps and the canvas's held taps run on the area's clock (the system
//    clock while there is no area). The base map's fades stay on the system clock: on a
//    test's fake clock, tiles of the inset were left undrawn when the machine was busy.
//  - The arrow's motion runs only while the map is in a window: a map taken out of its
//    window (its loader let it go, at the start of the exit sequence) stops its step
//    timer at once, before the holders it reads are released.
//  - A GoTo tap on the ground asks QML to confirm (gotoConfirmationRequested); the answer
//    comes back through answerGotoConfirmation. A state destroyed meanwhile sends nothing.
// Everything runs on the one event loop.

#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/map/map_area/drone_marker_motion.h"
#include "kelvane/app/map/map_area/map_area.h"
#include "kelvane/app/map/map_area/map_position.h"
#include "kelvane/map_view/map_canvas.h"
#include "kelvane/map_view/map_layers.h"
#include "kelvane/app/map/map_area/map_view_rules.h"
#include "kelvane/map_view/raster_tile_layer.h"

namespace maparea {

class MapViewState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT

  // Creation flags.
  Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY flagsChanged)
  Q_PROPERTY(bool preview READ preview WRITE setPreview NOTIFY flagsChanged)

  // The map and the layers this state fills.
  Q_PROPERTY(mapview::MapCanvas* canvas READ canvas WRITE setCanvas NOTIFY itemsChanged)
  Q_PROPERTY(mapview::RasterTileLayer* tileLayer READ tileLayer WRITE setTileLayer NOTIFY itemsChanged)
  Q_PROPERTY(mapview::MapPolygonLayer* sectorsLayer READ sectorsLayer WRITE setSectorsLayer NOTIFY itemsChanged)
  Q_PROPERTY(mapview::MapPolygonLayer* selectionLayer READ selectionLayer WRITE setSelectionLayer NOTIFY itemsChanged)
  Q_PROPERTY(mapview::MapPolylineLayer* homeLineLayer READ homeLineLayer WRITE setHomeLineLayer NOTIFY itemsChanged)
  Q_PROPERTY(mapview::MapPolylineLayer* gotoLineLayer READ gotoLineLayer WRITE setGotoLineLayer NOTIFY itemsChanged)

  // The inputs and the clock; set once, at creation.
  Q_PROPERTY(maparea::MapArea* area READ area WRITE setArea NOTIFY inputsChanged)

  // What the layers show (renewed at every rebuild).
  Q_PROPERTY(bool followDrone READ followDrone NOTIFY rebuilt)
  Q_PROPERTY(bool aircraftVisible READ aircraftVisible NOTIFY rebuilt)
  Q_PROPERTY(double aircraftLatitude READ aircraftLatitude NOTIFY rebuilt)
  Q_PROPERTY(double aircraftLongitude READ aircraftLongitude NOTIFY rebuilt)
  Q_PROPERTY(double headingDeg READ headingDeg NOTIFY rebuilt)
  Q_PROPERTY(bool sectorsVisible READ sectorsVisible NOTIFY rebuilt)
  Q_PROPERTY(bool firstCornerVisible READ firstCornerVisible NOTIFY rebuilt)
  Q_PROPERTY(bool cornerHandlesVisible READ cornerHandlesVisible NOTIFY rebuilt)
  Q_PROPERTY(bool selectionRectangleVisible READ selectionRectangleVisible NOTIFY rebuilt)
  // The selection's four corners in kCornerOrder, or its first corner alone, or none.
  Q_PROPERTY(QList<maparea::MapPosition> cornerPositions READ cornerPositions NOTIFY rebuilt)
  Q_PROPERTY(bool homeVisible READ homeVisible NOTIFY rebuilt)
  Q_PROPERTY(double homeLatitude READ homeLatitude NOTIFY rebuilt)
  Q_PROPERTY(double homeLongitude READ homeLongitude NOTIFY rebuilt)
  Q_PROPERTY(bool homeLabelVisible READ homeLabelVisible NOTIFY rebuilt)
  Q_PROPERTY(QString homeLabelText READ homeLabelText NOTIFY rebuilt)
  Q_PROPERTY(maparea::MapPosition homeLabelPosition READ homeLabelPosition NOTIFY rebuilt)
  Q_PROPERTY(bool gotoVisible READ gotoVisible NOTIFY rebuilt)
  Q_PROPERTY(double gotoLatitude READ gotoLatitude NOTIFY rebuilt)
  Q_PROPERTY(double gotoLongitude READ gotoLongitude NOTIFY rebuilt)
  Q_PROPERTY(bool gotoLabelsVisible READ gotoLabelsVisible NOTIFY rebuilt)
  Q_PROPERTY(QString gotoAltitudeText READ gotoAltitudeText NOTIFY rebuilt)
  Q_PROPERTY(QString gotoDistanceText READ gotoDistanceText NOTIFY rebuilt)
  Q_PROPERTY(maparea::MapPosition gotoDistancePosition READ gotoDistancePosition NOTIFY rebuilt)

 public:
  explicit MapViewState(QObject* parent = nullptr);
  ~MapViewState() override;

  bool interactive() const { return _interactive; }
  bool preview() const { return _preview; }
  void setInteractive(bool on);
  void setPreview(bool on);

  mapview::MapCanvas* canvas() const { return _canvas; }
  mapview::RasterTileLayer* tileLayer() const { return _tileLayer; }
  mapview::MapPolygonLayer* sectorsLayer() const { return _sectorsLayer; }
  mapview::MapPolygonLayer* selectionLayer() const { return _selectionLayer; }
  mapview::MapPolylineLayer* homeLineLayer() const { return _homeLineLayer; }
  mapview::MapPolylineLayer* gotoLineLayer() const { return _gotoLineLayer; }
  MapArea* area() const { return _area; }

  void setCanvas(mapview::MapCanvas* canvas);
  void setTileLayer(mapview::RasterTileLayer* layer);
  void setSectorsLayer(mapview::MapPolygonLayer* layer);
  void setSelectionLayer(mapview::MapPolygonLayer* layer);
  void setHomeLineLayer(mapview::MapPolylineLayer* layer);
  void setGotoLineLayer(mapview::MapPolylineLayer* layer);

  void setArea(MapArea* area);

  bool followDrone() const { return _followDrone; }
  bool aircraftVisible() const { return _presence.aircraftMarker; }
  double aircraftLatitude() const;
  double aircraftLongitude() const;
  double headingDeg() const { return _motion.headingDeg(); }
  bool sectorsVisible() const { return _presence.sectors; }
  bool firstCornerVisible() const { return _presence.selectionFirstCorner; }
  bool cornerHandlesVisible() const { return _presence.selectionHandles; }
  bool selectionRectangleVisible() const { return _presence.selectionRectangle; }
  QList<MapPosition> cornerPositions() const;
  bool homeVisible() const { return _home.present; }
  double homeLatitude() const { return _homeAt.latitude; }
  double homeLongitude() const { return _homeAt.longitude; }
  bool homeLabelVisible() const { return _home.distanceLabel; }
  QString homeLabelText() const { return _home.distanceText; }
  MapPosition homeLabelPosition() const { return MapPosition(_home.labelAt); }
  bool gotoVisible() const { return _goto.present; }
  double gotoLatitude() const { return _gotoAt.latitude; }
  double gotoLongitude() const { return _gotoAt.longitude; }
  bool gotoLabelsVisible() const { return _goto.labels; }
  QString gotoAltitudeText() const { return _goto.altitudeText; }
  QString gotoDistanceText() const { return _goto.distanceText; }
  MapPosition gotoDistancePosition() const { return MapPosition(_goto.distanceLabelAt); }

  const DroneMarkerMotion& motion() const { return _motion; }
  bool cornerDragging() const { return _cornerDragging; }
  bool vertexDragging() const { return _vertexDragging; }

  // Moves the camera to the arrow (else the move's end) when following an online
  // aircraft; at the given zoom, else the current one.
  void recenterMapOnDisplayedDrone(std::optional<double> zoom = std::nullopt);
  // A side panel's new open state: following becomes its opposite.
  void updateFollowDroneFromPanels(bool panelOpen);

  // The map's tap (interactive map only).
  Q_INVOKABLE void handleMapTap(double latitude, double longitude);
  Q_INVOKABLE void answerGotoConfirmation(bool proceed);
  bool gotoConfirmationPending() const { return _pendingGoto.has_value(); }

  // Drag callbacks of the handles; movements are screen pixels.
  Q_INVOKABLE void setCornerDragging(bool dragging);
  Q_INVOKABLE void applyCornerDrag(int corner, double dx, double dy);
  Q_INVOKABLE void setVertexDragging(bool dragging);
  Q_INVOKABLE void handlePolygonVertexDrag(int index, double dx, double dy);
  Q_INVOKABLE void handleCircleCenterDrag(double dx, double dy);
  Q_INVOKABLE void handleCircleRadiusDrag(double dx, double dy);
  Q_INVOKABLE void handleCirclePendingCenterDrag(double dx, double dy);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void flagsChanged();
  void itemsChanged();
  void inputsChanged();
  // The layers were renewed.
  void rebuilt();
  // A GoTo tap on the ground waits for the pilot's answer.
  void gotoConfirmationRequested();

 private:
  void rewire();
  void rebuild();
  void initCamera();
  void onDisplayed(LatLng position);
  void onCanvasEvent(mapview::MapCanvas::MapEventSource source);
  void onCanvasWindowChanged(QQuickWindow* window);
  DronePositionTriple triple() const;
  bool online() const;
  std::optional<LatLng> aircraftPosition() const { return _motion.aircraftPosition(); }
  const TerrainSectorList& sectors() const;
  void geoFenceTap(LatLng tap);
  void cornerTap(LatLng tap);
  void gotoTap(LatLng tap);
  std::optional<LatLng> shifted(LatLng position, double dx, double dy) const;
  void updateTileSource();
  // The area's clock, else the system clock; the canvas and the base map take it.
  Clock& clock() const;
  void applyClock();
  // The area's holders; all null without an area or after its release.
  const MapAreaHolders& in() const;

  bool _interactive = false;
  bool _preview = false;
  bool _complete = false;
  bool _cameraMade = false;
  bool _followDrone = true;
  bool _cornerDragging = false;
  bool _vertexDragging = false;
  DroneMarkerMotion _motion;
  DronePositionTriple _lastTriple;
  MapLayerPresence _presence;
  HomeOverlay _home;
  LatLng _homeAt;
  GotoOverlay _goto;
  LatLng _gotoAt;
  struct PendingGoto {
    LatLng target;
    QString violationText;
  };
  std::optional<PendingGoto> _pendingGoto;

  QPointer<mapview::MapCanvas> _canvas;
  QPointer<mapview::RasterTileLayer> _tileLayer;
  QPointer<mapview::MapPolygonLayer> _sectorsLayer;
  QPointer<mapview::MapPolygonLayer> _selectionLayer;
  QPointer<mapview::MapPolylineLayer> _homeLineLayer;
  QPointer<mapview::MapPolylineLayer> _gotoLineLayer;

  // Guarded: a map that waits for its deferred deletion may outlive the flight screen.
  QPointer<MapArea> _area;

  std::vector<Subscription> _subscriptions;
  std::vector<QMetaObject::Connection> _connections;
};

}  // namespace maparea
