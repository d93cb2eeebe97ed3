#pragma once
// What the go-to tests share: an app database in a temporary folder, a terrain cache
// whose memory holds flat zoom-14 tiles of chosen heights, and reading the process log.

#include "testkit/src/log_capture.h"
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "testkit/station/temp_app_folder.h"
#include "testkit/http/ddm_tile.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "common/logger/logger.h"
#include "kelvane/storage/services/goto_target_db_service.h"
#include "vestrel/src/utils/mercator.h"
#include "kelvane/terrain/terrain_cache_service.h"

namespace goto_test {

template <typename T>
std::optional<T> await(Task<T> task, int maxMs = 5000) {
  auto r = spinTask(std::move(task), maxMs);
  return r.finished ? std::move(r.value) : std::nullopt;
}

// The stored targets and the terrain in memory.
class GotoWorld {
 public:
  GotoWorld() {
    ok = folder.ok();
    if (ok) {
      db = folder.db;
      targets = std::make_unique<GotoTargetDbService>(db);
    }
    terrain = std::make_unique<TerrainCacheService>(_tileDir.path(), clock);
  }

  // Puts a flat tile of the given height into the terrain cache's memory (through its
  // file and a warm-up, as at start-up).
  bool loadTile(TileCoordinates t, float height) {
    QFile f(terrain->tileFilePath(14, t.x, t.y));
    if (!f.open(QIODevice::WriteOnly) || f.write(flatDdmTile(height)) != 16) return false;
    f.close();
    const double south = tileRowLatitude(t.y + 1) + 1e-6, north = tileRowLatitude(t.y) - 1e-6;
    const double west = tileColumnLongitude(t.x) + 1e-6, east = tileColumnLongitude(t.x + 1) - 1e-6;
    return spinTask(terrain->warmupBounds(14, south, west, north, east)) && terrain->hasTileInMemory(14, t.x, t.y);
  }
  bool loadTileAt(double lat, double lon, float height) { return loadTile(*tileXYZ(14, lat, lon), height); }
  // A new terrain cache with empty memory (its tile files stay and are overwritten by
  // loadTile). Whoever holds the old one must have let go of it.
  void resetTerrain() { terrain = std::make_unique<TerrainCacheService>(_tileDir.path(), clock); }

  bool exec(const QString& sql) {
    auto s = await(db->execute(sql));
    return s && s->ok();
  }
  std::optional<GotoTargetRecord> stored(NodeAddress node) {
    auto r = await(targets->loadByNode(node));
    return r && r->ok() ? r->value() : std::nullopt;
  }
  bool store(GotoTargetRecord record) {
    auto s = await(targets->upsert(record));
    return s && s->ok();
  }
  // Makes every operation on the targets table fail, and back.
  bool breakTargets() { return exec("ALTER TABLE goto_targets RENAME TO goto_targets_away"); }
  bool mendTargets() { return exec("ALTER TABLE goto_targets_away RENAME TO goto_targets"); }

  FakeClock clock;
  TempAppFolder folder{clock};
  bool ok = false;
  std::shared_ptr<SqliteDatabase> db;
  std::unique_ptr<GotoTargetDbService> targets;
  std::unique_ptr<TerrainCacheService> terrain;

 private:
  QTemporaryDir _tileDir;
};


}  // namespace goto_test
