#pragma once
// Where a router binds: an address text (empty for any IPv4 address) and a UDP port.

#include <QJsonObject>
#include <cstdint>
#include <string>

struct UDPConfig {
  std::string address;
  uint16_t port = 0;

  // {"port": port}; the address is not included.
  QJsonObject toJson() const { return QJsonObject{{"port", int(port)}}; }
  bool operator==(const UDPConfig&) const = default;
};
