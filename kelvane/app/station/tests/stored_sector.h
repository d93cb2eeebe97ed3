#pragma once
// A finished terrain sector of one zoom-14 tile, stored in an application folder's
// database with its tile file, as a finished download leaves it: for the tests that start
// the station on a stored sector. Failures are test failures.
#include <gtest/gtest.h>

#include <QDir>
#include <QSaveFile>

#include "testkit/station/service_manager_harness.h"
#include "vestrel/src/utils/mercator.h"
#include "kelvane/terrain/terrain_sector_db_service.h"

namespace smtest {

inline TerrainSector storeOneTileSector(const QString& folder, Clock& clock, int x, int y, const QByteArray& tile) {
  TerrainSector s;
  s.id = QStringLiteral("1700000000000");
  s.southLat = tileRowLatitude(y + 1) + 1e-6;
  s.northLat = tileRowLatitude(y) - 1e-6;
  s.westLon = tileColumnLongitude(x) + 1e-6;
  s.eastLon = tileColumnLongitude(x + 1) - 1e-6;
  s.totalTiles = s.downloadedTiles = 1;
  s.createdAt = QDateTime::currentDateTime();
  AppDatabaseOptions o;
  o.folder = folder;
  AppDatabase db(clock, o);
  EXPECT_TRUE(spun(db.initialize()).ok());
  TerrainSectorDbService sectors(db.database());
  EXPECT_TRUE(spun(sectors.upsert(s)).ok());
  EXPECT_TRUE(spun(db.close()).ok());
  EXPECT_TRUE(QDir(folder).mkpath(QStringLiteral("terrain_tiles")));
  QSaveFile file(QDir(folder).filePath(QStringLiteral("terrain_tiles/14_%1_%2.bin").arg(x).arg(y)));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(tile);
  EXPECT_TRUE(file.commit());
  return s;
}

}  // namespace smtest
