/*
 * Turns spaced hex and plain text into byte vectors that tests join with + into the exact contents
 * a file must have.
 */
#pragma once
// Byte-building helpers for expected file contents, independent of the writer.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// A token that is not hex makes std::stoul throw, and one above FF keeps just its low eight bits.
inline std::vector<uint8_t> hexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  std::istringstream in(hex);
  std::string token;
  while (in >> token) out.push_back(uint8_t(std::stoul(token, nullptr, 16)));
  return out;
}

inline std::vector<uint8_t> asciiBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Magic number and the two information records, start timestamp 0x0102030405060708.
inline std::vector<uint8_t> expectedFileHead() {
  return hexBytes("55 4C 47 32") +
         hexBytes("3E 49 1E 00 11") + asciiBytes("char[12] sys_name") + asciiBytes("ZelkoraVarsk") +
         hexBytes("3E 49 21 00 18") + asciiBytes("uint64_t start_timestamp") +
         hexBytes("08 07 06 05 04 03 02 01");
}
// The last eight bytes of expectedFileHead() are this value, lowest byte first, so change both
// together.
inline constexpr uint64_t kTestStartTimestamp = 0x0102030405060708ULL;
