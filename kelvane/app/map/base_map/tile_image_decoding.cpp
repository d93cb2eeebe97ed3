#include "kelvane/app/map/base_map/tile_image_decoding.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <zlib.h>

#include "kelvane/map_view/map_camera.h"
#include "kelvane/terrain/tile_image_end.h"
#include "kelvane/terrain/tile_servers.h"

namespace mapview {

namespace {

constexpr int kSide = static_cast<int>(kTileSizePx);

// --- PNG -------------------------------------------------------------------------------

struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int interlace = 0;
};

// The header chunk, which a PNG must open with.
std::optional<PngHeader> pngHeader(const QByteArray& bytes) {
  if (bytes.size() < 8 + 8 + 13) return std::nullopt;
  const char* p = bytes.constData();
  if (qFromBigEndian<quint32>(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return std::nullopt;
  return PngHeader{qFromBigEndian<quint32>(p + 16), qFromBigEndian<quint32>(p + 20), uint8_t(p[24]), uint8_t(p[25]), uint8_t(p[28])};
}

// The bytes of filtered scanlines (a filter byte and the packed pixels of each row, pass
// by pass when interlaced) that the pixel data of an image of this header inflates to.
std::optional<qint64> pngScanlineBytes(const PngHeader& h) {
  int channels = 0;
  switch (h.colourType) {
    case 0: channels = 1; break;  // grey
    case 2: channels = 3; break;  // RGB
    case 3: channels = 1; break;  // palette
    case 4: channels = 2; break;  // grey and alpha
    case 6: channels = 4; break;  // RGBA
    default: return std::nullopt;
  }
  if (h.bitDepth != 1 && h.bitDepth != 2 && h.bitDepth != 4 && h.bitDepth != 8 && h.bitDepth != 16) {
    return std::nullopt;
  }
  const qint64 bitsPerPixel = qint64{channels} * h.bitDepth;
  auto rows = [bitsPerPixel](qint64 w, qint64 hgt) { return w > 0 && hgt > 0 ? hgt * (1 + (w * bitsPerPixel + 7) / 8) : 0; };
  if (h.interlace == 0) return rows(h.width, h.height);
  if (h.interlace != 1) return std::nullopt;
  // Adam7: the first column and row of each pass and its steps across and down.
  static constexpr std::array<std::array<qint64, 4>, 7> kPasses{
      {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
  qint64 total = 0;
  for (const auto& [x0, y0, dx, dy] : kPasses) {
    const qint64 w = h.width > x0 ? (h.width - x0 + dx - 1) / dx : 0;
    const qint64 hgt = h.height > y0 ? (h.height - y0 + dy - 1) / dy : 0;
    total += rows(w, hgt);
  }
  return total;
}

// Inflates one zlib stream handed over in pieces, into a scratch buffer, and stops as
// soon as more than `limit` bytes have come out.
class BoundedInflate {
 public:
  explicit BoundedInflate(qint64 limit) : _limit(limit) { _ok = inflateInit(&_z) == Z_OK; }
  ~BoundedInflate() {
    if (_ok) inflateEnd(&_z);
  }
  BoundedInflate(const BoundedInflate&) = delete;
  BoundedInflate& operator=(const BoundedInflate&) = delete;

  void feed(const char* data, qsizetype size) {
    _z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    _z.avail_in = static_cast<uInt>(size);
    if (!_ok || _ended || over()) return;
    // Until the input is used up and nothing is left pending (the last call did not fill
    // the buffer), the stream ends, or too much has come out.
    do {
      _z.next_out = _scratch.data();
      _z.avail_out = static_cast<uInt>(_scratch.size());
      const int rc = inflate(&_z, Z_NO_FLUSH);
      _out += qint64(_scratch.size()) - _z.avail_out;
      if (rc == Z_STREAM_END) {
        _ended = true;
        return;
      }
      if (rc == Z_BUF_ERROR) return;  // no progress without more input
      if (rc != Z_OK) {
        _ok = false;
        return;
      }
    } while (!over() && (_z.avail_in > 0 || _z.avail_out == 0));
  }
  bool over() const { return _out > _limit; }
  bool broken() const { return !_ok; }
  qint64 out() const { return _out; }

 private:
  z_stream _z{};
  qint64 _limit;
  qint64 _out = 0;
  bool _ok = false;
  bool _ended = false;
  std::array<Bytef, 16 * 1024> _scratch{};
};

// Where the zlib stream of a zTXt, iCCP or compressed iTXt chunk starts inside its data;
// none for any other chunk (an uncompressed iTXt included).
std::optional<qsizetype> compressedTextAt(const QByteArray& bytes, const PngChunk& c) {
  if (!c.is("zTXt") && !c.is("iCCP") && !c.is("iTXt")) return std::nullopt;
  const QByteArrayView data(bytes.constData() + c.dataAt, c.length);
  const qsizetype name = data.indexOf('\0');  // the keyword or profile name
  if (name < 0) return std::nullopt;
  if (!c.is("iTXt")) return name + 2;  // after the compression method
  if (data.size() < name + 3 || data[name + 1] != 1) return std::nullopt;
  const qsizetype language = data.indexOf('\0', name + 3);
  const qsizetype translated = language < 0 ? -1 : data.indexOf('\0', language + 1);
  if (translated < 0) return std::nullopt;
  return translated + 1;
}

Status checkPngInflation(const QByteArray& bytes) {
  const std::optional<PngHeader> header = pngHeader(bytes);
  const std::optional<qint64> scanlines = header ? pngScanlineBytes(*header) : std::nullopt;
  const std::optional<std::vector<PngChunk>> chunks = pngChunks(bytes);
  if (!scanlines || !chunks) return makeInternalError("tile body is not an image");
  BoundedInflate pixels(*scanlines);
  qint64 textBytes = 0;
  for (const PngChunk& c : *chunks) {
    if (c.is("IDAT")) {
      pixels.feed(bytes.constData() + c.dataAt, c.length);
      if (pixels.over()) {
        return makeInternalError("tile image's pixel data inflates past the " + std::to_string(*scanlines) +
                                 " bytes of its " + std::to_string(kSide) + "x" + std::to_string(kSide) + " px");
      }
    } else if (const std::optional<qsizetype> at = compressedTextAt(bytes, c); at && *at <= c.length) {
      BoundedInflate text(kMaxPngTextBytes - textBytes);
      text.feed(bytes.constData() + c.dataAt + *at, c.length - *at);
      textBytes += text.out();
      if (text.over()) {
        return makeInternalError("tile image's compressed text and colour profile inflate past " +
                                 std::to_string(kMaxPngTextBytes) + " bytes");
      }
    }
  }
  if (pixels.broken()) return makeInternalError("tile body is not an image");
  return {};
}

// --- JPEG ------------------------------------------------------------------------------

// The number of scans (start-of-scan segments), walking the marker segments and skipping
// the entropy-coded data between them, where a marker byte is always escaped.
int jpegScans(const QByteArray& bytes) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
  const qsizetype n = bytes.size();
  int scans = 0;
  qsizetype i = 2;
  while (i + 1 < n) {
    if (b[i] != 0xFF) {
      ++i;
      continue;
    }
    const uint8_t marker = b[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // escaped, standalone
      i += 2;
      continue;
    }
    if (marker == 0xD9) break;  // end of image
    if (i + 3 >= n) break;
    if (marker == 0xDA) ++scans;
    i += 2 + (qsizetype{b[i + 2]} << 8 | b[i + 3]);
  }
  return scans;
}

}  // namespace

Result<QImage> decodeTileImage(const QByteArray& bytes) {
  if (bytes.isEmpty()) return makeInternalError("empty tile body");
  if (bytes.size() > kMaxMapTileBodyBytes) {
    return makeInternalError("tile body of " + std::to_string(bytes.size()) + " bytes is larger than the " +
                             std::to_string(kMaxMapTileBodyBytes) + " a map tile may have");
  }
  const bool png = startsAsPng(bytes);
  if (!png && !startsAsJpeg(bytes)) return makeInternalError("tile body is not a PNG or JPEG image");
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, png ? "png" : "jpeg");
  reader.setAutoDetectImageFormat(false);
  // The size comes from the header: anything but a tile's is refused before a pixel is
  // decoded, so that a huge image costs nothing.
  const QSize size = reader.size();
  if (!size.isValid()) return makeInternalError("tile body is not an image");
  if (size != QSize(kSide, kSide)) {
    return makeInternalError("tile image is " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                             " px, not " + std::to_string(kSide) + "x" + std::to_string(kSide));
  }
  if (png) {
    if (Status inflation = checkPngInflation(bytes); !inflation.ok()) return inflation.error();
  } else if (const int scans = jpegScans(bytes); scans > kMaxJpegScans) {
    return makeInternalError("tile image has " + std::to_string(scans) + " scans, more than " +
                             std::to_string(kMaxJpegScans));
  }
  QImage image = reader.read();
  if (image.isNull()) return makeInternalError("tile body is not an image");
  if (image.format() == QImage::Format_ARGB32_Premultiplied) return image;
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace mapview
