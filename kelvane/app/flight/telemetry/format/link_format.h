#pragma once
// The texts of the panel's link sections (NETWORK, TRAFFIC, VIDEO GATE): addresses, byte
// counts, bit rates, round trips and the radio line of an interface. Qt-free; point
// decimals and Latin digits always (see telemetry_format.h).

#include <cstdint>
#include <span>
#include <string>

#include "common/errors/result.h"
#include "proto/zelkora/proto/manet/proto_gen.h"

namespace telemetry_format {

// 4 bytes: dotted quad; 16 bytes: eight unpadded lower-case hexadecimal groups joined by
// ":" (zero groups are not shortened); any other length: each byte as two lower-case
// hexadecimal digits joined by ":".
std::string ipAddress(std::span<const uint8_t> bytes);
// A byte total: KB, stepping to MB, GB and TB while 1024 or more (TB is the largest),
// with one decimal: "0.5 KB", "1.0 MB", "1024.0 TB".
std::string total(int64_t bytes);
// A byte rate as bytes / 1024 with one decimal and " KB" (the caller adds "/s").
std::string rate(double bytesPerSecond);
// 0 gives "--"; below 1 000 000 whole kbit/s; from there Mbit/s with one decimal.
std::string bitrate(uint64_t bitsPerSecond);
// 0 gives "--"; otherwise milliseconds with one decimal and " ms".
std::string roundtrip(uint64_t microseconds);
// "0x" and eight upper-case hexadecimal digits.
std::string nodeAddress(uint32_t address);

// The radio line of an interface from its `specific_data`: "SNR s dB  RSSI r dBm  band"
// for LTE, "SNR s dB  RSSI r dBm  f MHz" for Wi-Fi; an empty text for no data or any
// other type. A record that does not decode is an error (the caller logs it and shows
// no radio line).
[[nodiscard]] Result<std::string> radioLine(const NetworkInterface& interface);

}  // namespace telemetry_format
