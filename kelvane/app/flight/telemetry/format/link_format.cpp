/*
 * Turns raw link figures into display text. Addresses are spelled digit by digit from hexadecimal
 * tables, while quantities are divided down to a unit and handed to fixed(), which does the
 * rounding. The functions share no state and can be called in any order. Only radioLine() can
 * fail: it picks a decoder by interface type and returns a decoding error in place of a text.
 */
#include "kelvane/app/flight/telemetry/format/link_format.h"

#include <array>
#include <cstdio>

#include "kelvane/app/flight/telemetry/format/telemetry_format.h"

namespace telemetry_format {

namespace {
constexpr char kHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// The loop body runs once even for 0, so a zero group gives "0" and not an empty text; 0x0db8
// gives "db8".
std::string hexUnpadded(unsigned value) {
  std::string text;
  do {
    text.insert(text.begin(), kHex[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}
}  // namespace

std::string ipAddress(std::span<const uint8_t> bytes) {
  std::string text;
  if (bytes.size() == 4) {
    for (size_t i = 0; i < 4; ++i) text += (i ? "." : "") + std::to_string(bytes[i]);
  } else if (bytes.size() == 16) {
    // Two bytes form one group, the high byte first: 0x20 and 0x01 give 0x2001.
    for (size_t i = 0; i < 16; i += 2) text += (i ? ":" : "") + hexUnpadded(unsigned(bytes[i]) << 8 | bytes[i + 1]);
  } else {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i) text += ':';
      text += kHex[bytes[i] >> 4];
      text += kHex[bytes[i] & 0xF];
    }
  }
  return text;
}

std::string total(int64_t bytes) {
  static constexpr std::array<const char*, 4> units{"KB", "MB", "GB", "TB"};
  double value = double(bytes) / 1024;
  size_t unit = 0;
  // 1572864 bytes start as 1536 KB and become "1.5 MB" after one step. The second condition stops
  // at TB, which keeps units[unit] inside the array.
  while (value >= 1024 && unit + 1 < units.size()) {
    value /= 1024;
    ++unit;
  }
  return fixed(value, 1) + " " + units[unit];
}

std::string rate(double bytesPerSecond) { return fixed(bytesPerSecond / 1024, 1) + " KB"; }

std::string bitrate(uint64_t bitsPerSecond) {
  if (bitsPerSecond == 0) return std::string(kNoValue);
  if (bitsPerSecond < 1000000) return fixed(double(bitsPerSecond) / 1000, 0) + " kbit/s";
  return fixed(double(bitsPerSecond) / 1000000, 1) + " Mbit/s";
}

std::string roundtrip(uint64_t microseconds) {
  if (microseconds == 0) return std::string(kNoValue);
  return fixed(double(microseconds) / 1000, 1) + " ms";
}

std::string nodeAddress(uint32_t address) {
  std::string text = "0x";
  // Starts at the top four bits, so leading zeros are kept: 0x1A gives "0x0000001A".
  for (int shift = 28; shift >= 0; shift -= 4) text += kUpperHex[(address >> shift) & 0xF];
  return text;
}

Result<std::string> radioLine(const NetworkInterface& interface) {
  const Bytes& data = interface.specific_data;
  if (data.empty()) return std::string();
  const ByteView view(data.data(), data.size());
  if (interface.interface_type == NetworkInterfaceType::lte) {
    auto decoded = LteStats::deserialize(view);
    // A failed decode may carry no error of its own; one is made here so that the caller still
    // gets a failure.
    if (!decoded.ok()) return decoded.error ? decoded.error : makeInternalError("LteStats: no record");
    const LteStats& lte = *decoded.message;
    return "SNR " + std::to_string(lte.snr) + " dB  RSSI " + std::to_string(lte.rssi) + " dBm  " + lte.active_band;
  }
  if (interface.interface_type == NetworkInterfaceType::wifi) {
    auto decoded = WifiStats::deserialize(view);
    if (!decoded.ok()) return decoded.error ? decoded.error : makeInternalError("WifiStats: no record");
    const WifiStats& wifi = *decoded.message;
    return "SNR " + std::to_string(wifi.snr) + " dB  RSSI " + std::to_string(wifi.rssi) + " dBm  " +
           fixed(wifi.frequency / 1000000, 1) + " MHz";
  }
  return std::string();
}

}  // namespace telemetry_format
