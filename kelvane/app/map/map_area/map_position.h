#pragma once
// MapPosition: a place on the map as QML reads it, `latitude` and `longitude` in degrees;
// the map state's corner and label positions (map_view_state.h). A list of them reads in
// QML as a list of `mapPosition` values.

#include <QList>
#include <QtQml/qqmlregistration.h>

#include "geo/src/lat_lng.h"

namespace maparea {

class MapPosition {
  Q_GADGET
  QML_VALUE_TYPE(mapPosition)
  Q_PROPERTY(double latitude MEMBER latitude)
  Q_PROPERTY(double longitude MEMBER longitude)

 public:
  MapPosition() = default;
  explicit MapPosition(LatLng p) : latitude(p.latitude), longitude(p.longitude) {}

  double latitude = 0;
  double longitude = 0;
  bool operator==(const MapPosition&) const = default;
};

struct MapPositionListForeign {
  Q_GADGET
  QML_ANONYMOUS
  QML_FOREIGN(QList<maparea::MapPosition>)
  QML_SEQUENTIAL_CONTAINER(maparea::MapPosition)
};

}  // namespace maparea
