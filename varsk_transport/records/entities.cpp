/*
 * Turns a node address into hexadecimal text and the link counters into labelled pairs.
 */
#include "varsk_transport/records/entities.h"

#include <cstdio>

std::string NodeAddress::toString() const {
  // Eight hexadecimal digits of a 32-bit value and the terminating zero: 0xffffffff fills it
  // exactly.
  char buf[9];
  std::snprintf(buf, sizeof buf, "%x", unsigned(_value));
  return buf;
}

std::vector<std::pair<std::string, int64_t>> PeerStats::labelled() const {
  return {
      {"Data sent", dataSent},        {"Data recv", dataReceived},      {"Data dup", dataDuplicate},
      {"Data order", dataOutOfOrder}, {"Data lost", dataLost},          {"Req retry", requestRetries},
      {"Req recv", requestsReceived}, {"Resp retry", responseRetries},  {"Req sent", requestsSent},
      {"Req failed", requestsFailed}, {"Resets", resets},           {"Other numbering", dataOtherNumbering},
  };
}
