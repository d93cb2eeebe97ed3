#pragma once
// Map tiles for tests: a 256 x 256 PNG of one colour, as a tile server sends it, and
// hostile ones.
#include <QByteArray>
#include <QRgb>

QByteArray tilePng(QRgb colour);

// One PNG chunk: its length, type, data and CRC.
QByteArray pngChunk(const char* type, const QByteArray& data);

// A PNG that says 256 x 256 RGBA px in its header and whose pixel data is a zlib stream
// of at least `compressedBytes` that inflates to about a thousand times as much: zeros
// far past the 263 KB of scanlines such an image has. Cheap to make at any size (one
// compressed run of zeros repeated).
QByteArray inflatingTilePng(qint64 compressedBytes);
