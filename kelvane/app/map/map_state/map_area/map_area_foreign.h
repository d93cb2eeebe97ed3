/*
 * Registers classes declared in other headers as QML types, so that those headers need no QML
 * registration macros of their own. Each struct is an empty carrier for the macros and holds no
 * data or behaviour. Its element name equals the class name, so a type reads the same in QML and
 * in C++.
 */
#pragma once
// The station's holders the map area takes as typed QML properties, made known to QML
// under their own names (not creatable: the station makes them).

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/flight/aircraft_state/aircraft_stream_providers.h"
#include "kelvane/app/providers/config_providers.h"
#include "kelvane/app/providers/flag_notifiers.h"
#include "kelvane/app/map/map_state/geo_fence_state.h"
#include "kelvane/app/maintenance/pairing/goto_providers.h"
#include "kelvane/app/map/map_state/terrain_sectors_notifier.h"
#include "kelvane/app/map/map_state/terrain_selection_state.h"
#include "kelvane/app/flight/aircraft_state/vehicle_state_providers.h"

namespace maparea::foreign {

// QML_FOREIGN applies the registration to the class it names and not to this struct; the structs
// below follow the same pattern.
struct VehiclePositionDataProviderForeign {
  // Gives the struct the meta-object that the QML macros attach to. A gadget is enough, as the
  // struct has no signals.
  Q_GADGET
  QML_FOREIGN(VehiclePositionDataProvider)
  QML_NAMED_ELEMENT(VehiclePositionDataProvider)
  QML_UNCREATABLE("made by the station")
};

struct DroneOnlineProviderForeign {
  Q_GADGET
  QML_FOREIGN(DroneOnlineProvider)
  QML_NAMED_ELEMENT(DroneOnlineProvider)
  QML_UNCREATABLE("made by the station")
};

struct HomePointProviderForeign {
  Q_GADGET
  QML_FOREIGN(HomePointProvider)
  QML_NAMED_ELEMENT(HomePointProvider)
  QML_UNCREATABLE("made by the station")
};

// One registration serves several properties: MapViewState takes this type for both its armed and
// its on-ground input.
struct BoolSelectionForeign {
  Q_GADGET
  QML_FOREIGN(BoolSelection)
  QML_NAMED_ELEMENT(BoolSelection)
  QML_UNCREATABLE("made by the station")
};

struct GotoTargetProviderForeign {
  Q_GADGET
  QML_FOREIGN(GotoTargetProvider)
  QML_NAMED_ELEMENT(GotoTargetProvider)
  QML_UNCREATABLE("made by the station")
};

struct GotoCommandForeign {
  Q_GADGET
  QML_FOREIGN(GotoCommand)
  QML_NAMED_ELEMENT(GotoCommand)
  QML_UNCREATABLE("made by the station")
};

// MapViewState takes its goto mode as this type.
struct FlagNotifierProviderForeign {
  Q_GADGET
  QML_FOREIGN(FlagNotifierProvider)
  QML_NAMED_ELEMENT(FlagNotifierProvider)
  QML_UNCREATABLE("made by the station")
};

// MapViewState also accepts the sectors as a plain holder of the list; this registration covers
// the typed property.
struct TerrainSectorsProviderForeign {
  Q_GADGET
  QML_FOREIGN(TerrainSectorsProvider)
  QML_NAMED_ELEMENT(TerrainSectorsProvider)
  QML_UNCREATABLE("made by the station")
};

struct TerrainSelectionProviderForeign {
  Q_GADGET
  QML_FOREIGN(TerrainSelectionProvider)
  QML_NAMED_ELEMENT(TerrainSelectionProvider)
  QML_UNCREATABLE("made by the station")
};

struct TerrainSelectedSectorIdProviderForeign {
  Q_GADGET
  QML_FOREIGN(TerrainSelectedSectorIdProvider)
  QML_NAMED_ELEMENT(TerrainSelectedSectorIdProvider)
  QML_UNCREATABLE("made by the station")
};

struct TerrainPanelOpenProviderForeign {
  Q_GADGET
  QML_FOREIGN(TerrainPanelOpenProvider)
  QML_NAMED_ELEMENT(TerrainPanelOpenProvider)
  QML_UNCREATABLE("made by the station")
};

// Carries a request: an interactive map fits its view to the sector and then clears it.
struct TerrainFocusSectorProviderForeign {
  Q_GADGET
  QML_FOREIGN(TerrainFocusSectorProvider)
  QML_NAMED_ELEMENT(TerrainFocusSectorProvider)
  QML_UNCREATABLE("made by the station")
};

struct GeoFencePanelOpenProviderForeign {
  Q_GADGET
  QML_FOREIGN(GeoFencePanelOpenProvider)
  QML_NAMED_ELEMENT(GeoFencePanelOpenProvider)
  QML_UNCREATABLE("made by the station")
};

// Works as a request too, cleared once the fence has been fitted.
struct GeoFenceFlyToProviderForeign {
  Q_GADGET
  QML_FOREIGN(GeoFenceFlyToProvider)
  QML_NAMED_ELEMENT(GeoFenceFlyToProvider)
  QML_UNCREATABLE("made by the station")
};

struct GeoFenceEditingProviderForeign {
  Q_GADGET
  QML_FOREIGN(GeoFenceEditingProvider)
  QML_NAMED_ELEMENT(GeoFenceEditingProvider)
  QML_UNCREATABLE("made by the station")
};

// Its mode property is a plain int, so QML compares it with the enumeration's order: 0 idle, 1
// polygon, 2 circle.
struct GeoFenceDrawingModeProviderForeign {
  Q_GADGET
  QML_FOREIGN(GeoFenceDrawingModeProvider)
  QML_NAMED_ELEMENT(GeoFenceDrawingModeProvider)
  QML_UNCREATABLE("made by the station")
};

// Its own property, hasCenter, tells only whether a centre is pending, not where it lies.
struct CircleDrawingCenterProviderForeign {
  Q_GADGET
  QML_FOREIGN(CircleDrawingCenterProvider)
  QML_NAMED_ELEMENT(CircleDrawingCenterProvider)
  QML_UNCREATABLE("made by the station")
};

}  // namespace maparea::foreign
