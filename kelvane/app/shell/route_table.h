#pragma once
// The route table of the application's page navigator.
//
// Routes are looked up by exact, case-sensitive name, first match wins. The developer-
// only routes open the settings hub while developer mode is off; every name that is not
// in the table (the initial "/" included) opens the main flight screen. The main flight
// screen is the one page that is discarded while another page covers it (and built anew
// when that page closes); every other page is held while covered.

#include <QString>
#include <QUrl>

enum class RoutePage {
  settingsHub,
  calibration,
  parameters,
  controls,
  flightRules,
  config,
  registration,
  ulg,
  logs,
  droneScreen,
};

struct RouteEntry {
  const char* name;
  RoutePage page;
  bool developerOnly;
};

// The table in its lookup order.
const RouteEntry* routeTable(std::size_t* count);

// The page a route name opens with the given developer mode.
RoutePage resolveRoute(const QString& name, bool developerMode);

// Whether the route's page stays alive while another page covers it.
bool heldWhileCovered(RoutePage page);

// The QML file of the page (a qrc: URL inside the screen areas' modules).
QUrl pageUrl(RoutePage page);

// A stable name of the page for logs and tests ("settingsHub", "droneScreen"...).
QString pageName(RoutePage page);
