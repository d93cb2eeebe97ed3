#pragma once
// Whether a tile body that starts as a PNG or a JPEG stops before the image's end: a PNG
// whose chunks run out before its IEND chunk, a JPEG that does not end with its EOI
// marker. A connection closed early without a Content-Length leaves such a body, and
// HTTP alone cannot tell it from a whole one. Other bodies are not judged (false).

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <QByteArray>

bool imageEndsEarly(const QByteArray& body);

// The eight bytes every PNG starts with.
bool startsAsPng(const QByteArray& body);
// The start of every JPEG: its start-of-image marker and the next marker's first byte.
bool startsAsJpeg(const QByteArray& body);

// One chunk of a PNG: its four-letter type and where its data lies in the body.
struct PngChunk {
  std::array<char, 4> type{};
  qsizetype dataAt = 0;
  qsizetype length = 0;

  bool is(const char (&name)[5]) const { return std::memcmp(type.data(), name, 4) == 0; }
};

// The chunks of a PNG body in order, its IEND chunk last; none when the body does not
// start as a PNG or its chunks run out before IEND. The CRCs are not checked.
std::optional<std::vector<PngChunk>> pngChunks(const QByteArray& body);
