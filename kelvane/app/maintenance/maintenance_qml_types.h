#pragma once
// The QML module Kelvane.MaintenanceState: the maintenance pages' state elements
// (maintenance_screens.h) and the parameter editor's and the calibration page's state
// types, as the maintenance pages bind to them.

// Registers the module with QML (idempotent). It lives in a static library, so its
// registration is called, not left to static initialisation.
void registerMaintenanceQmlTypes();
