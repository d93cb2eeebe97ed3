/*
 * Checks the station's ports and carries the configuration to and from its database row.
 * portFault() makes the port decisions; portFaultDescription() adds the configured values to its
 * sentence and portError() wraps that text, so the three agree on what is sound. toMap() and
 * fromMap() are tied only by their column names, which must stay the same in both.
 */
#include "kelvane/storage/entities/app_config.h"

#include <string>

#include <QtGlobal>

#include "kelvane/storage/entities/row_reader.h"

QString AppConfig::manetAddressHex() const {
  // The field width of 8 pads small values with zeros: 42 becomes "0000002A".
  return QStringLiteral("%1").arg(manetAddress, 8, 16, QLatin1Char('0')).toUpper();
}

// The settings page shows these sentences translated in its own context.
const char* AppConfig::portFault() const {
  // Ranges come before pairs, so two ports that are both 0 are reported as out of range, not as
  // equal. The sentences are string literals, so the caller must not free the pointer.
  if (!isPortInRange(telemetryListenPort))
    return QT_TRANSLATE_NOOP("AppConfigPage", "Telemetry listen port must be between 1 and 65535");
  if (!isPortInRange(registratorUdpPort))
    return QT_TRANSLATE_NOOP("AppConfigPage", "Registrator UDP port must be between 1 and 65535");
  if (!isPortInRange(videoGatePort))
    return QT_TRANSLATE_NOOP("AppConfigPage", "Video Gate port must be between 1 and 65535");
  if (telemetryListenPort == registratorUdpPort)
    return QT_TRANSLATE_NOOP("AppConfigPage", "Telemetry listen port and Registrator UDP port must differ");
  if (telemetryListenPort == videoGatePort)
    return QT_TRANSLATE_NOOP("AppConfigPage", "Telemetry listen port and Video Gate port must differ");
  if (registratorUdpPort == videoGatePort)
    return QT_TRANSLATE_NOOP("AppConfigPage", "Registrator UDP port and Video Gate port must differ");
  return nullptr;
}

std::string AppConfig::portFaultDescription() const {
  const char* fault = portFault();
  // A std::string must not be built from a null pointer, so sound ports leave here; portError()
  // reads the empty text as no fault.
  if (!fault) return {};
  return std::string(fault) + " (telemetry_listen_port " + std::to_string(telemetryListenPort) +
         ", registrator_udp_port " + std::to_string(registratorUdpPort) + ", video_gate_port " +
         std::to_string(videoGatePort) + ")";
}

ErrorPtr AppConfig::portError() const {
  std::string fault = portFaultDescription();
  if (fault.empty()) return nullptr;
  // The cause is made while fault still holds its text; the next line moves it away.
  ErrorPtr cause = makeInternalError(fault);
  return makeUserError(std::move(fault), std::move(cause));
}

SqlColumns AppConfig::toMap() const {
  // The unsigned address is widened to qint64, so that one above 0x7FFFFFFF stays positive.
  return {
      {QStringLiteral("id"), id},
      {QStringLiteral("manet_address"), qint64(manetAddress)},
      {QStringLiteral("network_interface_ip"), networkInterfaceIp},
      {QStringLiteral("telemetry_listen_port"), telemetryListenPort},
      {QStringLiteral("registrator_default_timeout"), registratorDefaultTimeout},
      {QStringLiteral("registrator_firmware_updater_url"), registratorFirmwareUpdaterUrl},
      {QStringLiteral("registrator_udp_port"), registratorUdpPort},
      {QStringLiteral("video_gate_port"), videoGatePort},
      {QStringLiteral("log_buffer_size_mb"), logBufferSizeMb},
      {QStringLiteral("developer_mode_enabled"), developerModeEnabled ? 1 : 0},
      {QStringLiteral("debug_logs_enabled"), debugLogsEnabled ? 1 : 0},
      {QStringLiteral("language_code"), languageCode},
      {QStringLiteral("updated_at"), updatedAt},
  };
}

Result<AppConfig> AppConfig::fromMap(const SqlRow& row) {
  RowReader r(row);
  AppConfig c;
  c.id = r.int32("id");
  c.manetAddress = r.uint32("manet_address");
  c.networkInterfaceIp = r.text("network_interface_ip");
  c.telemetryListenPort = r.int32("telemetry_listen_port");
  c.registratorDefaultTimeout = r.int32("registrator_default_timeout");
  c.registratorFirmwareUpdaterUrl = r.text("registrator_firmware_updater_url");
  c.registratorUdpPort = r.int32("registrator_udp_port");
  c.videoGatePort = r.int32("video_gate_port");
  c.logBufferSizeMb = r.int32("log_buffer_size_mb");
  c.developerModeEnabled = r.integer("developer_mode_enabled") != 0;
  c.debugLogsEnabled = r.integer("debug_logs_enabled") != 0;
  c.languageCode = r.textOr("language_code", QString());
  c.updatedAt = r.text("updated_at");
  // One check for all the reads above, so that a partly filled configuration is not returned. Port
  // ranges are left to portFault().
  if (r.failed()) return r.error();
  return c;
}
