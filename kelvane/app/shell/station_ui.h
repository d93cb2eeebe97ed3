#pragma once
// The QML singleton `Station` (module Kelvane.Station): the one typed entry from the
// station window's QML to its C++ state. Each property is the area's own state object,
// of its own type, so that the QML tools check every binding against it.
//
// One instance per window engine, made and owned by the main application (C++
// ownership: the engine never collects it) and attached to its engine before the window
// loads; the engine asks for it through create(). An engine without one gets null and
// the engine reports the failed singleton.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/settings/controls_mapping/controls_mapping_screen.h"
#include "kelvane/app/shell/engine_instances.h"
#include "kelvane/app/flight/screen/flight_screen.h"
#include "kelvane/app/shell/main_application.h"
#include "kelvane/app/maintenance/maintenance_screens.h"
#include "kelvane/app/shell/navigator.h"
#include "kelvane/app/settings/settings_screens.h"
#include "kelvane/app/shell/user_report_listener.h"

#include <QQmlEngine>

class StationUi : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Station)
  QML_SINGLETON
  Q_PROPERTY(AppShell* shell READ shell CONSTANT)
  Q_PROPERTY(Navigator* navigator READ navigator CONSTANT)
  Q_PROPERTY(UserReportListener* snackBar READ snackBar CONSTANT)
  Q_PROPERTY(SettingsScreens* settings READ settings CONSTANT)
  Q_PROPERTY(MaintenanceScreens* maintenance READ maintenance CONSTANT)
  Q_PROPERTY(ControlsMappingScreen* controls READ controls CONSTANT)
  Q_PROPERTY(FlightScreen* flight READ flight CONSTANT)

 public:
  struct Areas {
    AppShell* shell = nullptr;
    Navigator* navigator = nullptr;
    UserReportListener* snackBar = nullptr;
    SettingsScreens* settings = nullptr;
    MaintenanceScreens* maintenance = nullptr;
    ControlsMappingScreen* controls = nullptr;
    FlightScreen* flight = nullptr;
  };

  explicit StationUi(Areas areas, QObject* parent = nullptr);
  // Makes this the instance that engine's QML reads; until this object or the engine goes.
  void attachTo(QQmlEngine& engine);
  static StationUi* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  AppShell* shell() const { return _areas.shell; }
  Navigator* navigator() const { return _areas.navigator; }
  UserReportListener* snackBar() const { return _areas.snackBar; }
  SettingsScreens* settings() const { return _areas.settings; }
  MaintenanceScreens* maintenance() const { return _areas.maintenance; }
  ControlsMappingScreen* controls() const { return _areas.controls; }
  FlightScreen* flight() const { return _areas.flight; }

 private:
  Areas _areas;
};

// Registers with QML the Kelvane.Station types and those of every area module the screens
// import (idempotent): the one list of the station's registrations. The modules live in
// static libraries, so their registrations are called, not left to static initialisation.
void registerStationTypes();
