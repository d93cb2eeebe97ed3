#pragma once
// A terrain sector written to the station's database before the station starts, as an
// earlier run left it: fully downloaded (4 of 4 tiles), made now, its id a fixed creation
// time. The screen finds it in storage at its start, not through the terrain panel.
#include <gtest/gtest.h>

#include <QDateTime>

#include "kelvane/storage/app_database.h"
#include "kelvane/terrain/terrain_sector_db_service.h"
#include "testkit/station/flight_station.h"

// Call before the station starts, under ASSERT_NO_FATAL_FAILURE: a failure to store ends
// the caller's set-up.
inline void storeTerrainSectorBeforeStart(FlightStation& fs, double southLat, double northLat, double westLon,
                                          double eastLon) {
  AppDatabaseOptions o;
  o.folder = fs.h.dir.path();
  AppDatabase db(fs.h.clock, o);
  ASSERT_TRUE(smtest::spun(db.initialize()).ok());
  TerrainSector sector;
  sector.id = QStringLiteral("1700000000000");
  sector.southLat = southLat;
  sector.northLat = northLat;
  sector.westLon = westLon;
  sector.eastLon = eastLon;
  sector.totalTiles = sector.downloadedTiles = 4;
  sector.createdAt = QDateTime::currentDateTime();
  ASSERT_TRUE(smtest::spun(TerrainSectorDbService(db.database()).upsert(sector)).ok());
  ASSERT_TRUE(smtest::spun(db.close()).ok());
}
