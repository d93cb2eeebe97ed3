#include "registrator_config.h"

RegistratorConfig RegistratorConfig::from(const AppConfig& config) {
  RegistratorConfig c;
  c.timeoutSeconds = config.registratorDefaultTimeout;
  c.manetAddress = NodeAddress(config.manetAddress);
  c.host = config.networkInterfaceIp.toStdString();
  c.telemetryPort = config.telemetryListenPort;
  c.firmwareUpdaterUrl = config.registratorFirmwareUpdaterUrl.toStdString();
  c.udpConfig = UDPConfig{c.host, uint16_t(config.registratorUdpPort)};
  return c;
}
