#pragma once
// AppConfig: the station's configuration, the one row (id 1) of app_config. An immutable
// value: change a copy (the C++ form of copyWith) and save it. It has no equality of
// its own; compare the fields you care about.

#include <cstdint>
#include <string>

#include <QString>

#include "common/errors/result.h"
#include "kelvane/storage/sqlite_database.h"

struct AppConfig {
  int id = 1;
  uint32_t manetAddress = 0x11000022;  // 285212706
  QString networkInterfaceIp = QStringLiteral("192.168.168.5");
  int telemetryListenPort = 9000;
  int registratorDefaultTimeout = 10;  // seconds
  QString registratorFirmwareUpdaterUrl;
  int registratorUdpPort = 9001;
  int videoGatePort = 30000;
  int logBufferSizeMb = 64;
  bool developerModeEnabled = true;
  bool debugLogsEnabled = false;
  QString languageCode;  // empty: follow the system
  QString updatedAt;     // local ISO 8601 text of the last save; empty until saved

  // The default configuration (what an empty table is seeded with).
  static AppConfig defaults() { return AppConfig{}; }

  // manetAddress as upper-case hexadecimal, left-padded with "0" to 8 digits.
  QString manetAddressHex() const;

  // The UDP ports the services bind: the main link (telemetryListenPort), pairing
  // (registratorUdpPort) and the video gate (videoGatePort). Each must lie in 1-65535:
  // 0 would let the system pick some port, and a larger value does not fit one (cut to
  // 16 bits it would be another port). No two may be equal: two services on one port
  // would take each other's datagrams. The first fault, checking the three ranges in
  // that order and then the pairs, as an English sentence that names the port or both
  // ports of the pair; null when the ports are sound.
  const char* portFault() const;
  // The same fault followed by the three configured values; empty when the ports are
  // sound. portError() is it as an error to show the pilot (a UserError with that text,
  // caused by an InternalError with it), none when sound.
  std::string portFaultDescription() const;
  ErrorPtr portError() const;
  static constexpr int kMinPort = 1;
  static constexpr int kMaxPort = 65535;
  static bool isPortInRange(int port) { return port >= kMinPort && port <= kMaxPort; }

  // The thirteen columns in table order, flags as 1 / 0.
  SqlColumns toMap() const;
  // Every column but language_code must be present and not NULL: integers for the nine
  // integer and flag columns, text for network_interface_ip,
  // registrator_firmware_updater_url and updated_at. A flag is on when not 0;
  // language_code NULL (or missing) reads as the empty text.
  static Result<AppConfig> fromMap(const SqlRow& row);
};
