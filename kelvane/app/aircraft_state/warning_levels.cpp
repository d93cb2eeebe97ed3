/*
 * Turns the latest telemetry into badge levels, colours and pilot notifications, with free
 * functions that keep nothing between calls. computeWarningLevels hands parts of one input set to
 * a separate rule per badge, and no badge's result affects another's. A null message gives none
 * for the badges that read it, so a grey badge can mean missing data as well as no problem.
 * buildPilotNotifications is independent of the levels and builds a fresh list on each call.
 */
#include "kelvane/app/aircraft_state/warning_levels.h"

#include <algorithm>
#include <cstdio>

// The grey return after the switch serves none and also any value outside the enum.
uint32_t warnLevelColor(WarnLevel level) {
  switch (level) {
    case WarnLevel::max: return 0xFFE85353;
    case WarnLevel::mid: return 0xFFFF9F57;
    case WarnLevel::low: return 0xFFE1DA3D;
    case WarnLevel::none: break;
  }
  return 0xFF656565;
}

uint32_t pilotNotificationColor(PilotNotificationLevel level) {
  switch (level) {
    case PilotNotificationLevel::max: return warnLevelColor(WarnLevel::max);
    case PilotNotificationLevel::mid: return warnLevelColor(WarnLevel::mid);
    case PilotNotificationLevel::low: return warnLevelColor(WarnLevel::low);
    case PilotNotificationLevel::none: break;
  }
  return warnLevelColor(WarnLevel::none);
}

std::string colorText(uint32_t argb) {
  // Exactly "#", eight digits and the terminator; %08X keeps leading zeros, so 0x00FF0000 gives
  // "#00FF0000".
  char text[10];
  std::snprintf(text, sizeof text, "#%08X", unsigned(argb));
  return text;
}

WarnLevel batteryWarnLevel(const VehicleStatus* s) {
  if (!s) return WarnLevel::none;
  // Order matters from here: the charge checks may replace this level, and the later checks only
  // ever set max. A hot battery at 60 stays mid, while at 25 it becomes max.
  WarnLevel level = s->bat_flags.has(0) ? WarnLevel::mid : WarnLevel::none;  // hot
  if (s->bat_level <= 25) level = WarnLevel::max;
  else if (s->bat_level <= 50) level = WarnLevel::mid;
  if (s->bat_flags.has(2) || s->bat_flags.has(3)) level = WarnLevel::max;  // internal error, misusage
  if (s->bat_socket_temp >= 10000) level = WarnLevel::max;                  // 100 degrees Celsius
  return level;
}

WarnLevel sensorsWarnLevel(const VehicleDevicesStatus* d) {
  return d && d->sensors_warning != 0 ? WarnLevel::max : WarnLevel::none;
}

WarnLevel calibrationWarnLevel(const VehicleDevicesStatus* d, const VehicleDevicesDescription* description) {
  if (!d || !description) return WarnLevel::none;
  // sensors_calibrated holds one bit per list index, so the cap keeps the shift below 32; sensors
  // past the first 32 are not checked. If sensor 2 needs calibration and the mask is 0b011, bit 2
  // is clear and the level is max.
  const size_t count = std::min<size_t>(32, description->sensors.size());
  for (size_t i = 0; i < count; ++i) {
    if (description->sensors[i].needs_calibration != 0 && ((d->sensors_calibrated >> i) & 1u) == 0) {
      return WarnLevel::max;
    }
  }
  return WarnLevel::none;
}

WarnLevel devicesWarnLevel(const VehicleDevicesStatus* d, bool armed) {
  if (!d) return WarnLevel::none;
  // Both masks must be full: 254 in either gives max. A jetson of 0 is tolerated only while
  // disarmed.
  if (d->services_online == 255 && d->devices_online == 255 && (d->jetson != 0 || !armed)) return WarnLevel::none;
  return WarnLevel::max;
}

WarnLevel gpsWarnLevel(const VehicleStatus* s) {
  if (!s) return WarnLevel::none;
  return uint8_t(s->gnss_fix) >= 3 ? WarnLevel::none : WarnLevel::max;
}

WarnLevel comWarnLevel(const TelemetryQualityStats& q) {
  if (!q.fromDroneQuality || !q.toDroneQuality) return WarnLevel::none;
  // The weaker direction decides and the bounds are exclusive: 95 with 80 is mid, 95 with 75 is
  // max.
  if (*q.fromDroneQuality > 80 && *q.toDroneQuality > 80) return WarnLevel::none;
  if (*q.fromDroneQuality > 75 && *q.toDroneQuality > 75) return WarnLevel::mid;
  return WarnLevel::max;
}

WarnLevel altWarnLevel(bool armed, const Alt& alt) {
  if (!armed) return WarnLevel::none;
  // An absent value must be caught here, before it is dereferenced below. The bounds belong to the
  // worse level: 30 is mid, 10 is max.
  if (alt.source == AltSource::ell || alt.source == AltSource::none || !alt.value) return WarnLevel::max;
  if (*alt.value > 30) return WarnLevel::none;
  if (*alt.value > 10) return WarnLevel::mid;
  return WarnLevel::max;
}

WarnLevel manualWarnLevel(const VehicleStatus* s, bool armed) {
  if (!s) return WarnLevel::none;
  const uint8_t mode = s->current_mode;
  if (armed) {
    // manual attitude, manual altitude, manual position, target following
    return (mode == 1 || mode == 2 || mode == 3 || mode == 8) ? WarnLevel::low : WarnLevel::none;
  }
  // Disarmed, the test is reversed: mode 5 gives none when armed but low here.
  return mode == 11 ? WarnLevel::none : WarnLevel::low;  // 11: no mode
}

WarningLevels computeWarningLevels(const WarningInputs& in) {
  WarningLevels w;
  w.bat = batteryWarnLevel(in.status);
  w.sen = sensorsWarnLevel(in.devicesStatus);
  w.clb = calibrationWarnLevel(in.devicesStatus, in.description);
  w.dev = devicesWarnLevel(in.devicesStatus, in.armed);
  w.gps = gpsWarnLevel(in.status);
  w.com = comWarnLevel(in.quality);
  w.alt = altWarnLevel(in.armed, in.alt);
  w.man = manualWarnLevel(in.status, in.armed);
  return w;
}

std::vector<PilotNotification> buildPilotNotifications(std::optional<bool> online, const VehicleStatus* s) {
  std::vector<PilotNotification> list;
  // An unknown online flag adds nothing; only a known false counts as offline.
  if (online.has_value() && !*online) {
    list.push_back({"drone_offline", "Drone is offline \u2014 no data received", PilotNotificationLevel::max});
  }
  if (!s) return list;
  switch (s->obstacle_status_geofence) {
    case ObstacleStatusEnum::warning:
      list.push_back({"geofence_warning", "Geofence is close", PilotNotificationLevel::mid});
      break;
    case ObstacleStatusEnum::stop:
      list.push_back({"geofence_error", "Geofence is too close", PilotNotificationLevel::max});
      break;
    default: break;
  }
  switch (s->obstacle_status_range) {
    case ObstacleStatusEnum::warning:
      list.push_back({"obstacle_warning", "Obstacle is too close", PilotNotificationLevel::mid});
      break;
    case ObstacleStatusEnum::stop:
      list.push_back({"obstacle_error", "Obstacle is too close", PilotNotificationLevel::max});
      break;
    default: break;
  }
  // 0 and 255 are special: 0 announces the landing itself, 255 adds no entry, and 12 reads "Auto
  // landing in 12 s". Both texts share one id.
  if (s->autoland_delay == 0) {
    list.push_back({"autoland_delay", "Auto landing", PilotNotificationLevel::max});
  } else if (s->autoland_delay != 255) {
    list.push_back(
        {"autoland_delay", "Auto landing in " + std::to_string(int(s->autoland_delay)) + " s", PilotNotificationLevel::max});
  }
  return list;
}
