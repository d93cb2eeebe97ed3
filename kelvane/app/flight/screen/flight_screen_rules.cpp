/*
 * Turns plain arguments into the flight screen's decisions and keeps no state between calls; only
 * the menu texts also depend on the installed translators. The caller carries the address list:
 * what knownInterfaceAddresses returns serves as lastKnown next time and as the list
 * interfaceBannerFor searches. A key event passes through keyRouteOf first, and its route then
 * limits whether the service's answer counts.
 */
#include "kelvane/app/flight/screen/flight_screen_rules.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>

InterfaceBanner interfaceBannerFor(const QString& configuredIp, const std::optional<QStringList>& knownAddresses,
                                   bool developerMode) {
  // Tested before developer mode, so a station without an address gets the selection banner in
  // either mode.
  if (configuredIp.isEmpty()) return InterfaceBanner::selection;
  // A missing interface is a developer's concern: the pilot's station keeps its address.
  if (!developerMode || !knownAddresses) return InterfaceBanner::none;
  return knownAddresses->contains(configuredIp) ? InterfaceBanner::none : InterfaceBanner::lost;
}

std::optional<QStringList> knownInterfaceAddresses(const std::optional<QStringList>& lastKnown,
                                                   const AsyncValue<QStringList>& published) {
  // An empty list falls through like a failed poll; storing it would make every configured address
  // look lost.
  if (published.isData() && !published.value()->isEmpty()) return *published.value();
  if (lastKnown) return lastKnown;
  // Nothing seen by this screen yet: a list the holder still carries from before counts.
  const QStringList* carried = published.valueOrNull();
  if (carried && !carried->isEmpty()) return *carried;
  return std::nullopt;
}

CornerShearClip cornerShearClip(double width, double height, double radius, double shear) {
  if (width <= 0 || height <= 0) return {};
  // The early return keeps the upper bound positive, as std::clamp is undefined when it lies below
  // the lower one.
  const double r = std::clamp(radius, 0.0, std::min(width, height) / 2);
  // The sides x = x0 + shear * y and x = x0 + width + shear * y lie r from the centres of
  // the two arcs they touch: the left one below for a positive shear, above for a
  // negative one.
  const double reach = r * std::sqrt(1 + shear * shear);
  // For 100 x 60, radius 10, shear 1: reach is 14.14, leftCy 50 and rightCy 10, so x0 = 10 - 50 -
  // 14.14 = -54.14, x1 = 90 - 10 + 14.14 = 94.14 and the width is 148.28.
  const double leftCy = shear >= 0 ? height - r : r;
  const double rightCy = shear >= 0 ? r : height - r;
  const double x0 = r - shear * leftCy - reach;
  const double x1 = (width - r) - shear * rightCy + reach;
  return CornerShearClip{x0, x1 - x0};
}

std::vector<MainMenuEntry> mainMenuEntries(bool developerMode) {
  std::vector<MainMenuEntry> entries;
  if (developerMode) entries.push_back(MainMenuEntry::droneCalibration);
  entries.push_back(MainMenuEntry::parameters);
  entries.push_back(MainMenuEntry::settings);
  return entries;
}

QString mainMenuEntryText(MainMenuEntry entry) {
  switch (entry) {
    case MainMenuEntry::droneCalibration:
      return QCoreApplication::translate("DroneScreen", "Drone calibration");
    case MainMenuEntry::parameters:
      return QCoreApplication::translate("DroneScreen", "Parameters");
    case MainMenuEntry::settings:
      return QCoreApplication::translate("DroneScreen", "Settings");
  }
  return {};
}

QString mainMenuEntryRoute(MainMenuEntry entry, bool developerModeAtLastBuild) {
  switch (entry) {
    case MainMenuEntry::droneCalibration:
      // Given the same flag as mainMenuEntries, no listed entry gets an empty route.
      return developerModeAtLastBuild ? QStringLiteral("/calibration") : QString();
    case MainMenuEntry::parameters:
      return QStringLiteral("/parameters");
    case MainMenuEntry::settings:
      return QStringLiteral("/settings");
  }
  return {};
}

// The toggle comes last, so tapping an open panel's own toggle leaves all three closed.
std::vector<SidePanelStep> sidePanelToggleSteps(SidePanel toggled) {
  using A = SidePanelStep::Action;
  switch (toggled) {
    case SidePanel::allTelemetry:
      return {{SidePanel::geoFence, A::close}, {SidePanel::terrain, A::close}, {SidePanel::allTelemetry, A::toggle}};
    case SidePanel::terrain:
      return {{SidePanel::geoFence, A::close}, {SidePanel::allTelemetry, A::close}, {SidePanel::terrain, A::toggle}};
    case SidePanel::geoFence:
      return {{SidePanel::allTelemetry, A::close}, {SidePanel::terrain, A::close}, {SidePanel::geoFence, A::toggle}};
  }
  return {};
}

KeyRoute keyRouteOf(bool press, bool autoRepeat) {
  if (press) return autoRepeat ? KeyRoute::keyRepeat : KeyRoute::keyDown;
  // Passing on a repeated release would let go of a key still held down.
  return autoRepeat ? KeyRoute::ignore : KeyRoute::keyUp;
}

bool keyEventHandled(KeyRoute route, bool serviceAnswer) {
  return (route == KeyRoute::keyDown || route == KeyRoute::keyUp) && serviceAnswer;
}
