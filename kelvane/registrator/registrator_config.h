#pragma once
// The settings of a pairing run, taken from the application configuration. Immutable
// once made; the registrator holds the built-in one until the first configuration is
// applied.

#include <string>

#include "entities.h"
#include "entities/app_config.h"
#include "udp/udp_config.h"

struct RegistratorConfig {
  int timeoutSeconds = 10;                  // registrator_default_timeout
  NodeAddress manetAddress{285212706};      // manet_address: the station's node address
  std::string host = "127.0.0.1";           // network_interface_ip
  int telemetryPort = 9000;                 // telemetry_listen_port
  std::string firmwareUpdaterUrl;           // registrator_firmware_updater_url
  UDPConfig udpConfig{"127.0.0.1", 9001};  // network_interface_ip : registrator_udp_port

  // The settings used until a configuration is applied.
  static RegistratorConfig builtIn() { return RegistratorConfig{}; }
  static RegistratorConfig from(const AppConfig& config);

  bool operator==(const RegistratorConfig&) const = default;
};
