#pragma once
// Small value types shared by every layer of the link: node addresses, endpoints, the
// counters of one link and the per-node traffic figures.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The 32-bit address of a node on the aircraft network.
class NodeAddress {
 public:
  constexpr NodeAddress() = default;
  constexpr explicit NodeAddress(uint32_t value) : _value(value) {}

  constexpr uint32_t value() const { return _value; }
  constexpr bool operator==(const NodeAddress&) const = default;

  // Lower-case hexadecimal, no prefix, no leading zeros ("0" for zero).
  std::string toString() const;

 private:
  uint32_t _value = 0;
};

template <>
struct std::hash<NodeAddress> {
  size_t operator()(const NodeAddress& a) const noexcept { return std::hash<uint32_t>()(a.value()); }
};

// The IP address (numeric text) and UDP port a node was heard from.
struct Endpoint {
  std::string address;
  uint16_t port = 0;

  bool operator==(const Endpoint&) const = default;
  // "<address>:<port>"
  std::string toString() const { return address + ":" + std::to_string(port); }
};

template <>
struct std::hash<Endpoint> {
  size_t operator()(const Endpoint& e) const noexcept {
    return std::hash<std::string>()(e.address) * 31u + std::hash<uint16_t>()(e.port);
  }
};

// The counters of one link. Only the guarantor increments them; everybody else reads
// copies.
struct PeerStats {
  int64_t dataSent = 0;
  int64_t dataReceived = 0;
  int64_t dataDuplicate = 0;
  int64_t dataOutOfOrder = 0;
  int64_t dataLost = 0;
  int64_t requestRetries = 0;
  int64_t requestsReceived = 0;
  int64_t responseRetries = 0;
  int64_t requestsSent = 0;
  int64_t requestsFailed = 0;
  int64_t resets = 0;
  // Data messages dropped as of another numbering than the followed one (a restarted
  // peer's, or a capture's): below the window, another datagram under a number held, or
  // beyond the plausible advance. Not duplicates.
  int64_t dataOtherNumbering = 0;

  PeerStats copy() const { return *this; }
  bool operator==(const PeerStats&) const = default;

  // The counters in field order with the labels the statistics screen shows.
  std::vector<std::pair<std::string, int64_t>> labelled() const;
};

// One once-a-second sample of a node's traffic.
struct UdpTrafficStats {
  double inboundBytesPerSecond = 0;
  double outboundBytesPerSecond = 0;
  int64_t inboundTotalBytes = 0;
  int64_t outboundTotalBytes = 0;
};

// Running byte totals of one node. Immutable: the add operations return a new value.
class UdpTrafficCounters {
 public:
  constexpr UdpTrafficCounters() = default;
  constexpr UdpTrafficCounters(int64_t inbound, int64_t outbound) : _inbound(inbound), _outbound(outbound) {}

  static constexpr UdpTrafficCounters zero() { return {}; }

  constexpr int64_t inboundBytes() const { return _inbound; }
  constexpr int64_t outboundBytes() const { return _outbound; }
  [[nodiscard]] constexpr UdpTrafficCounters addInbound(int64_t n) const { return {_inbound + n, _outbound}; }
  [[nodiscard]] constexpr UdpTrafficCounters addOutbound(int64_t n) const { return {_inbound, _outbound + n}; }
  constexpr bool operator==(const UdpTrafficCounters&) const = default;

 private:
  int64_t _inbound = 0;
  int64_t _outbound = 0;
};
