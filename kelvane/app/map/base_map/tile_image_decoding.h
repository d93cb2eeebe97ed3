#pragma once
// decodeTileImage: the bytes of a map tile (from the tile server or the offline cache)
// into the 256 x 256 premultiplied image the map draws. The bytes may come from anyone,
// so the work is bounded before the image's decoder starts: it refuses
//  - a body above kMaxMapTileBodyBytes, unread;
//  - a body that is neither a PNG nor a JPEG (by its first bytes): no other decoder of
//    the platform is handed them;
//  - an image whose header says anything but 256 x 256 px, before a pixel is decoded;
//  - a PNG whose pixel data inflates past the filtered scanlines of its own header, or
//    whose compressed text and colour profile inflate past kMaxPngTextBytes in all:
//    found after inflating at most that much, where the decoder would inflate all of it
//    (a megabyte of zlib data is a gigabyte of zeros);
//  - a JPEG of more than kMaxJpegScans scans (the decoder walks the image once a scan).
// So a tile costs at most a few milliseconds of one thread, whatever it holds. Any
// thread; the failure is an InternalError that says which bound was met.

#include <QByteArray>
#include <QImage>

#include "common/errors/result.h"

namespace mapview {

inline constexpr qint64 kMaxPngTextBytes = 1024 * 1024;
inline constexpr int kMaxJpegScans = 100;

Result<QImage> decodeTileImage(const QByteArray& bytes);

}  // namespace mapview
