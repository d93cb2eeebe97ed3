#pragma once
// FenceLayerSource: what the map's fourteen geo-fence layers show, computed once for
// every map (main and inset) from the station's holders; FenceMapLayers: puts it into
// one map's layer items.
//
// Contract:
//  - The saved fences, their bands and hatching (layers 1 to 6) are rebuilt only when the
//    fence list, the edited fence's id, the flight rules' geo-fence switch or warning
//    distance, the aircraft's online, armed or active-flight state change; editing the
//    fence's shape, name, type or opacity rebuilds the edited fence and the drawing aids
//    (layers 7 to 14) alone. A rebuild gives the layers shape sets shared by every map
//    (SavedFenceSets): each fence's geometry is made once, at the first frame that shows
//    it, never per frame, and kept across rebuilds that draw it as before.
//  - Any input may be null: a null holder counts as none / false / 0.
//  - release() drops every input; the holders must outlive the source or be released.
// Event loop only.

#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/map/map_state/fence_geometry/fence_layer_rules.h"
#include "kelvane/app/map/map_state/fence_geometry/saved_fence_sets.h"
#include "kelvane/map_view/map_canvas.h"
#include "kelvane/map_view/map_layers.h"
#include "kelvane/app/map/panels/map_panels_inputs.h"
#include "kelvane/app/map/map_state/fence_geometry/terrain_panel_rules.h"

namespace mappanels {

class FenceLayerSource : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The fence layers come with the flight screen.")

 public:
  explicit FenceLayerSource(const MapPanelsInputs& inputs, QObject* parent = nullptr);

  std::shared_ptr<const mapview::PolygonSet> savedFences(ZoneType type) const { return _saved.fills(type); }
  std::shared_ptr<const mapview::PolygonSet> bands(ZoneType type) const { return _saved.bands(type); }
  std::shared_ptr<const mapview::PolylineSet> hatches(ZoneType type) const { return _saved.hatches(type); }
  const std::vector<mapview::PolygonShape>& editedFence() const { return _edited; }
  const fencelayers::FenceDrawing& drawing() const { return _drawing; }
  // The terrain selection's width and height labels, once both corners are set.
  const std::vector<terrainpanel::SelectionLabel>& selectionLabels() const { return _selectionLabels; }
  // How often layers 1 to 6 were rebuilt (what the edit must not touch).
  int savedRebuilds() const { return _savedRebuilds; }

  // A tap on a vertex handle: that vertex goes.
  Q_INVOKABLE void removeVertex(int index);

  void release();

 signals:
  void savedChanged();
  void editedChanged();
  void selectionChanged();

 private:
  void rebuildSaved();
  void rebuildEdited();
  void rebuildSelection();
  fencelayers::FenceApplyInputs applyInputs() const;

  MapPanelsInputs _in;
  std::optional<int64_t> _editedId;
  int _savedRebuilds = 0;
  fencelayers::SavedFenceSets _saved;
  std::vector<mapview::PolygonShape> _edited;
  fencelayers::FenceDrawing _drawing;
  std::vector<terrainpanel::SelectionLabel> _selectionLabels;
  std::vector<Subscription> _subscriptions;
};

// One map's fence layers, in MapView.qml. The handle and label items are made from the
// given components with the properties `text` (string), `fillColor` (color), `index`
// (int) and `handleLayer` (the GeoFenceHandleLayer), or `zoneColor` (color) for labels.
class FenceMapLayers : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(mappanels::FenceLayerSource* source READ source WRITE setSource NOTIFY changed)
  Q_PROPERTY(mapview::MapPolygonLayer* allowedFences MEMBER _allowedFences NOTIFY changed)
  Q_PROPERTY(mapview::MapPolygonLayer* allowedBands MEMBER _allowedBands NOTIFY changed)
  Q_PROPERTY(mapview::MapPolylineLayer* allowedHatching MEMBER _allowedHatching NOTIFY changed)
  Q_PROPERTY(mapview::MapPolygonLayer* restrictedBands MEMBER _restrictedBands NOTIFY changed)
  Q_PROPERTY(mapview::MapPolylineLayer* restrictedHatching MEMBER _restrictedHatching NOTIFY changed)
  Q_PROPERTY(mapview::MapPolygonLayer* restrictedFences MEMBER _restrictedFences NOTIFY changed)
  Q_PROPERTY(mapview::MapPolygonLayer* editedFence MEMBER _editedFence NOTIFY changed)
  Q_PROPERTY(mapview::MapPolylineLayer* drawnOutline MEMBER _drawnOutline NOTIFY changed)
  Q_PROPERTY(mapview::MapMarkerLayer* edgeLabels MEMBER _edgeLabels NOTIFY changed)
  Q_PROPERTY(mapview::MapMarkerLayer* vertexHandles MEMBER _vertexHandles NOTIFY changed)
  Q_PROPERTY(mapview::MapMarkerLayer* pendingCenter MEMBER _pendingCenter NOTIFY changed)
  Q_PROPERTY(mapview::MapPolylineLayer* radiusLine MEMBER _radiusLine NOTIFY changed)
  Q_PROPERTY(mapview::MapMarkerLayer* radiusLabel MEMBER _radiusLabel NOTIFY changed)
  Q_PROPERTY(mapview::MapMarkerLayer* circleHandles MEMBER _circleHandles NOTIFY changed)
  Q_PROPERTY(mapview::MapMarkerLayer* selectionLabels MEMBER _selectionLabels NOTIFY changed)
  Q_PROPERTY(QQmlComponent* handleComponent MEMBER _handleComponent NOTIFY changed)
  Q_PROPERTY(QQmlComponent* labelComponent MEMBER _labelComponent NOTIFY changed)

 public:
  explicit FenceMapLayers(QObject* parent = nullptr);
  ~FenceMapLayers() override;
  FenceLayerSource* source() const { return _source; }
  void setSource(FenceLayerSource* source);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void changed();

 private:
  void fillSaved();
  void fillEdited();
  void fillSelection();
  void placeHandles(mapview::MapMarkerLayer* layer, const std::vector<fencelayers::DragHandleSpec>& handles,
                    std::vector<QQuickItem*>& pool);
  void placeLabels(mapview::MapMarkerLayer* layer, const std::vector<fencelayers::MapTextLabel>& labels,
                   std::vector<QQuickItem*>& pool);
  QQuickItem* make(QQmlComponent* component, mapview::MapMarkerLayer* layer, std::vector<QQuickItem*>& pool,
                   size_t i);

  bool _complete = false;
  QPointer<FenceLayerSource> _source;
  // Items of the same map, set once from QML; they live as long as this object.
  mapview::MapPolygonLayer *_allowedFences = nullptr, *_allowedBands = nullptr, *_restrictedBands = nullptr,
                           *_restrictedFences = nullptr, *_editedFence = nullptr;
  mapview::MapPolylineLayer *_allowedHatching = nullptr, *_restrictedHatching = nullptr, *_drawnOutline = nullptr,
                            *_radiusLine = nullptr;
  mapview::MapMarkerLayer *_edgeLabels = nullptr, *_vertexHandles = nullptr, *_pendingCenter = nullptr,
                          *_radiusLabel = nullptr, *_circleHandles = nullptr, *_selectionLabels = nullptr;
  QQmlComponent *_handleComponent = nullptr, *_labelComponent = nullptr;
  std::vector<QQuickItem*> _selectionLabelItems, _edgeLabelItems, _vertexItems, _pendingItems, _radiusLabelItems, _circleItems;
  std::vector<QMetaObject::Connection> _connections;
};

}  // namespace mappanels
