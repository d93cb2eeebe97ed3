#pragma once
// Elevation tiles for tests, as the elevation server sends them and the terrain cache
// stores them: DDM bodies of size x size little-endian float32 heights in metres, row by
// row from the north-west sample, with no header.
#include <functional>

#include <QByteArray>

// A tile whose sample at (column, row) is heightM(column, row); row 0 is the north edge,
// column 0 the west edge.
QByteArray ddmTile(int size, const std::function<float(int column, int row)>& heightM);

// A tile of one height.
QByteArray flatDdmTile(float heightM, int size = 2);
