#pragma once
// Map tiles for tests: a 256 x 256 PNG of one colour, as a tile server sends it.
#include <QByteArray>
#include <QRgb>

QByteArray tilePng(QRgb colour);
