#include "kelvane/app/maintenance/maintenance_qml_types.h"

// Generated with the module's type registrations.
void qml_register_types_Kelvane_MaintenanceState();

void registerMaintenanceQmlTypes() {
  static const bool registered = (qml_register_types_Kelvane_MaintenanceState(), true);
  (void)registered;
}
