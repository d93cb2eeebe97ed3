/*
 * Builds tile bodies by sampling a height function row by row; the flat tile runs the same loop
 * with a constant.
 */
#include "testkit/http/ddm_tile.h"

#include <bit>
#include <cstdint>

QByteArray ddmTile(int size, const std::function<float(int column, int row)>& heightM) {
  QByteArray out;
  out.reserve(4 * size * size);
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      const uint32_t bits = std::bit_cast<uint32_t>(heightM(column, row));
      // Low byte first on any host: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
      for (int k = 0; k < 4; ++k) out.append(static_cast<char>(bits >> (8 * k)));
    }
  }
  return out;
}

QByteArray flatDdmTile(float heightM, int size) {
  return ddmTile(size, [heightM](int, int) { return heightM; });
}
