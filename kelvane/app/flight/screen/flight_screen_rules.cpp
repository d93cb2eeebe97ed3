#include "kelvane/app/flight/screen/flight_screen_rules.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>

InterfaceBanner interfaceBannerFor(const QString& configuredIp, const std::optional<QStringList>& knownAddresses,
                                   bool developerMode) {
  if (configuredIp.isEmpty()) return InterfaceBanner::selection;
  // A missing interface is a developer's concern: the pilot's station keeps its address.
  if (!developerMode || !knownAddresses) return InterfaceBanner::none;
  return knownAddresses->contains(configuredIp) ? InterfaceBanner::none : InterfaceBanner::lost;
}

std::optional<QStringList> knownInterfaceAddresses(const std::optional<QStringList>& lastKnown,
                                                   const AsyncValue<QStringList>& published) {
  if (published.isData() && !published.value()->isEmpty()) return *published.value();
  if (lastKnown) return lastKnown;
  // Nothing seen by this screen yet: a list the holder still carries from before counts.
  const QStringList* carried = published.valueOrNull();
  if (carried && !carried->isEmpty()) return *carried;
  return std::nullopt;
}

std::vector<QRectF> roundedRectBands(double width, double height, double radius) {
  std::vector<QRectF> bands;
  if (width <= 0 || height <= 0) return bands;
  const double r = std::clamp(std::floor(radius), 0.0, std::floor(std::min(width, height) / 2));
  // The inset from each side of pixel row y (0 at the top edge) within the corner.
  auto insetOf = [r](double y) {
    const double dy = r - (y + 0.5);
    return std::max(0.0, std::ceil(r - std::sqrt(std::max(0.0, r * r - dy * dy)) - 0.5 - 1e-9));
  };
  auto add = [&](double top, double rows, double inset) {
    if (!bands.empty() && bands.back().x() == inset && bands.back().bottom() == top) {
      bands.back().setHeight(bands.back().height() + rows);
      return;
    }
    bands.push_back(QRectF(inset, top, width - 2 * inset, rows));
  };
  for (double y = 0; y < r; ++y) add(y, 1, insetOf(y));
  add(r, height - 2 * r, 0);
  for (double y = r - 1; y >= 0; --y) add(height - 1 - y, 1, insetOf(y));
  return bands;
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
      return developerModeAtLastBuild ? QStringLiteral("/calibration") : QString();
    case MainMenuEntry::parameters:
      return QStringLiteral("/parameters");
    case MainMenuEntry::settings:
      return QStringLiteral("/settings");
  }
  return {};
}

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
  return autoRepeat ? KeyRoute::ignore : KeyRoute::keyUp;
}

bool keyEventHandled(KeyRoute route, bool serviceAnswer) {
  return (route == KeyRoute::keyDown || route == KeyRoute::keyUp) && serviceAnswer;
}
