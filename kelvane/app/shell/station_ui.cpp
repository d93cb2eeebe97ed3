#include "kelvane/app/shell/station_ui.h"

#include "kelvane/app/maintenance/maintenance_qml_types.h"

StationUi::StationUi(Areas areas, QObject* parent) : QObject(parent), _areas(areas) {}

void StationUi::attachTo(QQmlEngine& engine) {
  QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
  EngineInstances<StationUi>::attach(engine, this);
}

StationUi* StationUi::create(QQmlEngine* engine, QJSEngine*) { return EngineInstances<StationUi>::of(engine); }

// Made by the QML type registration of this library's module.
extern void qml_register_types_Kelvane_Station();

void registerStationTypes() {
  static const bool registered = [] {
    // Every module the screens import, each registered by the library that holds its types.
    registerSettingsQmlTypes();
    registerControlsMappingQmlTypes();
    registerMaintenanceQmlTypes();
    registerPairingQmlTypes();
    registerFlightScreenTypes();
    qml_register_types_Kelvane_Station();
    return true;
  }();
  (void)registered;
}
