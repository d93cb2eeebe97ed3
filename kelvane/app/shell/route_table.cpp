/*
 * Turns a route name into a page, and a page into its QML file, its log name and its rule for
 * being covered. Names and developer flags sit in one constant table, while files and log names
 * come from two switches over the enum, so a new page has to be added to each of them. No function
 * here changes shared state.
 */
#include "kelvane/app/shell/route_table.h"

#include <iterator>

namespace {

constexpr RouteEntry kRoutes[] = {
    {"/settings", RoutePage::settingsHub, false},
    {"/calibration", RoutePage::calibration, true},
    {"/parameters", RoutePage::parameters, false},
    {"/controls", RoutePage::controls, false},
    {"/flight-rules", RoutePage::flightRules, false},
    {"/config", RoutePage::config, true},
    {"/registration", RoutePage::registration, true},
    {"/ulg", RoutePage::ulg, true},
    {"/logs", RoutePage::logs, true},
};

}  // namespace

const RouteEntry* routeTable(std::size_t* count) {
  // The count is optional, and a null pointer skips it. The returned pointer refers to static
  // storage, so the caller must not free it.
  if (count) *count = std::size(kRoutes);
  return kRoutes;
}

RoutePage resolveRoute(const QString& name, bool developerMode) {
  for (const RouteEntry& entry : kRoutes) {
    if (name != QLatin1String(entry.name)) continue;
    // The flag is tested only after the name has matched: "/ulg" with developer mode off gives
    // settingsHub here, while "/ULG" matches no entry and falls through to droneScreen.
    if (entry.developerOnly && !developerMode) return RoutePage::settingsHub;
    return entry.page;
  }
  return RoutePage::droneScreen;
}

bool heldWhileCovered(RoutePage page) { return page != RoutePage::droneScreen; }

QUrl pageUrl(RoutePage page) {
  const char* file = nullptr;
  switch (page) {
    case RoutePage::settingsHub: file = "Settings/SettingsHubPage.qml"; break;
    case RoutePage::calibration: file = "Maintenance/CalibrationPage.qml"; break;
    case RoutePage::parameters: file = "Maintenance/ParametersPage.qml"; break;
    case RoutePage::controls: file = "Settings/ControlsMappingPage.qml"; break;
    case RoutePage::flightRules: file = "Settings/FlightRulesPage.qml"; break;
    case RoutePage::config: file = "Settings/AppConfigPage.qml"; break;
    case RoutePage::registration: file = "Maintenance/RegistrationPage.qml"; break;
    case RoutePage::ulg: file = "Maintenance/TransportLogPage.qml"; break;
    case RoutePage::logs: file = "Settings/LogsPage.qml"; break;
    case RoutePage::droneScreen: file = "Flight/DroneScreen.qml"; break;
  }
  // A value outside the enum leaves file null, which QLatin1String takes as empty, so the URL
  // would then end at "Kelvane/".
  return QUrl(QStringLiteral("qrc:/qt/qml/Kelvane/") + QLatin1String(file));
}

QString pageName(RoutePage page) {
  switch (page) {
    case RoutePage::settingsHub: return QStringLiteral("settingsHub");
    case RoutePage::calibration: return QStringLiteral("calibration");
    case RoutePage::parameters: return QStringLiteral("parameters");
    case RoutePage::controls: return QStringLiteral("controls");
    case RoutePage::flightRules: return QStringLiteral("flightRules");
    case RoutePage::config: return QStringLiteral("config");
    case RoutePage::registration: return QStringLiteral("registration");
    case RoutePage::ulg: return QStringLiteral("ulg");
    case RoutePage::logs: return QStringLiteral("logs");
    case RoutePage::droneScreen: return QStringLiteral("droneScreen");
  }
  // Reached only for a value outside the enum; the result is a null string.
  return {};
}
