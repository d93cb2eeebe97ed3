#pragma once
// What the pilot must notice: the eight warning levels of the status badges and the list
// of pilot notifications, as pure decisions over the latest telemetry.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "proto/zelkora/proto/manet/proto_gen.h"
#include "kelvane/app/aircraft_state/telemetry_quality.h"
#include "kelvane/app/aircraft_state/vehicle_position_data.h"

enum class WarnLevel { none, low, mid, max };

// The badges BAT, SEN, CLB, DEV, GPS, COM, ALT and MAN, in that order.
struct WarningLevels {
  WarnLevel bat = WarnLevel::none;
  WarnLevel sen = WarnLevel::none;
  WarnLevel clb = WarnLevel::none;
  WarnLevel dev = WarnLevel::none;
  WarnLevel gps = WarnLevel::none;
  WarnLevel com = WarnLevel::none;
  WarnLevel alt = WarnLevel::none;
  WarnLevel man = WarnLevel::none;
  bool operator==(const WarningLevels&) const = default;
};

template <>
struct std::hash<WarningLevels> {
  size_t operator()(const WarningLevels& w) const noexcept {
    size_t h = 0;
    for (WarnLevel l : {w.bat, w.sen, w.clb, w.dev, w.gps, w.com, w.alt, w.man}) h = h * 31 + size_t(l);
    return h;
  }
};

// Colours (0xAARRGGBB) of the levels: max red, mid orange, low yellow, none grey.
uint32_t warnLevelColor(WarnLevel level);
// "#AARRGGBB", as QML reads a colour.
std::string colorText(uint32_t argb);

// The inputs of the levels. The three message pointers are null unless their holder has
// a fresh value (the description: a value at all); they need only live for the call.
struct WarningInputs {
  const VehicleStatus* status = nullptr;
  const VehicleDevicesStatus* devicesStatus = nullptr;
  const VehicleDevicesDescription* description = nullptr;
  Alt alt;
  TelemetryQualityStats quality;
  bool armed = false;
};

WarnLevel batteryWarnLevel(const VehicleStatus* status);
WarnLevel sensorsWarnLevel(const VehicleDevicesStatus* devicesStatus);
WarnLevel calibrationWarnLevel(const VehicleDevicesStatus* devicesStatus, const VehicleDevicesDescription* description);
WarnLevel devicesWarnLevel(const VehicleDevicesStatus* devicesStatus, bool armed);
WarnLevel gpsWarnLevel(const VehicleStatus* status);
WarnLevel comWarnLevel(const TelemetryQualityStats& quality);
WarnLevel altWarnLevel(bool armed, const Alt& alt);
WarnLevel manualWarnLevel(const VehicleStatus* status, bool armed);
WarningLevels computeWarningLevels(const WarningInputs& inputs);

enum class PilotNotificationLevel { none, low, mid, max };

struct PilotNotification {
  std::string id;
  std::string text;  // English in every language
  PilotNotificationLevel level = PilotNotificationLevel::none;
  bool operator==(const PilotNotification&) const = default;
};

uint32_t pilotNotificationColor(PilotNotificationLevel level);

// Offline first (only for a known false flag), then the fresh status's geo-fence,
// obstacle and automatic-landing notifications.
std::vector<PilotNotification> buildPilotNotifications(std::optional<bool> online, const VehicleStatus* freshStatus);
