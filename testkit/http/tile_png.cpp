#include "testkit/http/tile_png.h"

#include <algorithm>

#include <QBuffer>
#include <QImage>
#include <zlib.h>

QByteArray tilePng(QRgb colour) {
  QImage image(256, 256, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

namespace {

QByteArray bigEndian(quint32 v) {
  QByteArray out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char(v >> (24 - 8 * i));
  return out;
}

// Deflates `input` and flushes fully: the output ends on a byte boundary and the next
// piece starts from an empty dictionary, so the same input gives the same piece again.
QByteArray deflatePiece(z_stream& z, const QByteArray& input, int flush) {
  QByteArray out;
  char buffer[64 * 1024];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
  z.avail_in = uInt(input.size());
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    deflate(&z, flush);
    out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
  } while (z.avail_out == 0);
  return out;
}

}  // namespace

QByteArray pngChunk(const char* type, const QByteArray& data) {
  const QByteArray typed = QByteArray(type, 4) + data;
  const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
  return bigEndian(quint32(data.size())) + typed + bigEndian(crc);
}

QByteArray inflatingTilePng(qint64 compressedBytes) {
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  const QByteArray zeros(256 * 1024, '\0');
  QByteArray stream = deflatePiece(z, zeros, Z_FULL_FLUSH);  // with the zlib header
  const QByteArray piece = deflatePiece(z, zeros, Z_FULL_FLUSH);
  const qint64 pieces = std::max<qint64>(0, (compressedBytes - stream.size()) / piece.size() + 1);
  stream.reserve(stream.size() + pieces * piece.size() + 64);
  for (qint64 i = 0; i < pieces; ++i) stream += piece;
  stream += deflatePiece(z, {}, Z_FINISH);  // its check value is not that of the whole run
  deflateEnd(&z);
  QByteArray header = bigEndian(256) + bigEndian(256);
  header += QByteArray("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter choice, no interlace
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", stream) +
         pngChunk("IEND", {});
}
