#include "kelvane/registrator/registrator_config.h"

RegistratorConfig RegistratorConfig::from(const AppConfig& config) {
  RegistratorConfig c;
  c.timeoutSeconds = config.registratorDefaultTimeout;
  c.manetAddress = NodeAddress(config.manetAddress);
  c.host = config.networkInterfaceIp.toStdString();
  c.telemetryPort = config.telemetryListenPort;
  c.firmwareUpdaterUrl = config.registratorFirmwareUpdaterUrl.toStdString();
  c.refused = config.portFaultDescription();
  if (!c.refused.empty()) {
    c.udpConfig = UDPConfig{c.host, 0};  // never bound: start() refuses first
    return c;
  }
  c.udpConfig = UDPConfig{c.host, uint16_t(config.registratorUdpPort)};  // in range: checked above
  return c;
}
