#include "kelvane/terrain/tile_image_end.h"

#include <cstdint>

namespace {

uint32_t beU32(const char* p) {
  auto b = [p](int i) { return uint32_t(uint8_t(p[i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

bool pngEndsEarly(const QByteArray& body) {
  // Chunks: length (4), type (4), data, CRC (4); the image ends with the IEND chunk.
  qsizetype at = 8;
  while (body.size() - at >= 12) {
    const uint64_t length = beU32(body.constData() + at);
    const uint64_t chunkEnd = uint64_t(at) + 12 + length;
    if (chunkEnd > uint64_t(body.size())) return true;
    if (body.mid(at + 4, 4) == "IEND") return false;
    at = qsizetype(chunkEnd);
  }
  return true;
}

}  // namespace

bool imageEndsEarly(const QByteArray& body) {
  static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
  if (body.startsWith(pngSignature)) return pngEndsEarly(body);
  if (body.startsWith(QByteArray("\xff\xd8\xff", 3))) return !body.endsWith(QByteArray("\xff\xd9", 2));
  return false;
}
