#pragma once
// The settings of a pairing run, taken from the application configuration. Immutable
// once made; the registrator holds the built-in one until the first configuration is
// applied. Set field by field, the settings may carry any port (0 lets the system
// choose); made from a configuration, they carry its ports only when it passes the port
// checks, and otherwise say why pairing is refused.

#include <string>

#include "varsk_transport/records/entities.h"
#include "kelvane/storage/entities/app_config.h"
#include "varsk_transport/src/udp/udp_config.h"

struct RegistratorConfig {
  int timeoutSeconds = 10;                  // registrator_default_timeout
  NodeAddress manetAddress{285212706};      // manet_address: the station's node address
  std::string host = "127.0.0.1";           // network_interface_ip
  int telemetryPort = 9000;                 // telemetry_listen_port
  std::string firmwareUpdaterUrl;           // registrator_firmware_updater_url
  UDPConfig udpConfig{"127.0.0.1", 9001};  // network_interface_ip : registrator_udp_port
  // Why pairing may not run on these settings (the configuration's ports are refused:
  // see AppConfig::portFault); empty when it may. A refused configuration's ports are
  // never bound, nor cut to 16 bits into others.
  std::string refused;

  // The settings used until a configuration is applied.
  static RegistratorConfig builtIn() { return RegistratorConfig{}; }
  static RegistratorConfig from(const AppConfig& config);

  bool operator==(const RegistratorConfig&) const = default;
};
