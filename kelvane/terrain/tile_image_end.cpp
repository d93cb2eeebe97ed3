/*
 * Judges from the bytes alone whether an image body is complete. imageEndsEarly() picks the format
 * by the first bytes, then relies on pngChunks() reaching IEND or on the JPEG's last two bytes.
 */
#include "kelvane/terrain/tile_image_end.h"

#include <cstdint>
#include <cstring>

#include <QtEndian>

bool startsAsPng(const QByteArray& body) {
  static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
  return body.startsWith(signature);
}

bool startsAsJpeg(const QByteArray& body) { return body.startsWith(QByteArray("\xff\xd8\xff", 3)); }

std::optional<std::vector<PngChunk>> pngChunks(const QByteArray& body) {
  if (!startsAsPng(body)) return std::nullopt;
  // Chunks: length (4), type (4), data, CRC (4); the image ends with the IEND chunk.
  std::vector<PngChunk> chunks;
  qsizetype at = 8;
  while (body.size() - at >= 12) {
    const uint64_t length = qFromBigEndian<quint32>(body.constData() + at);
    // Added up in 64 bits, so a length near 2^32 from a damaged body cannot wrap round and pass
    // the check below. The 12 covers length, type and CRC.
    const uint64_t chunkEnd = uint64_t(at) + 12 + length;
    if (chunkEnd > uint64_t(body.size())) return std::nullopt;
    PngChunk chunk{{}, at + 8, qsizetype(length)};
    std::memcpy(chunk.type.data(), body.constData() + at + 4, 4);
    chunks.push_back(chunk);
    if (chunk.is("IEND")) return chunks;
    at = qsizetype(chunkEnd);
  }
  return std::nullopt;
}

bool imageEndsEarly(const QByteArray& body) {
  if (startsAsPng(body)) return !pngChunks(body);
  if (startsAsJpeg(body)) return !body.endsWith(QByteArray("\xff\xd9", 2));
  return false;
}
