#pragma once
// Whether a tile body that starts as a PNG or a JPEG stops before the image's end: a PNG
// whose chunks run out before its IEND chunk, a JPEG that does not end with its EOI
// marker. A connection closed early without a Content-Length leaves such a body, and
// HTTP alone cannot tell it from a whole one. Other bodies are not judged (false).

#include <QByteArray>

bool imageEndsEarly(const QByteArray& body);
