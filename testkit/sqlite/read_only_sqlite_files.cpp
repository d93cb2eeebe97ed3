#include "testkit/sqlite/read_only_sqlite_files.h"

#include <atomic>

#include <QFileInfo>

#include <sqlite3.h>

struct ReadOnlySqliteFiles::Layer {
  sqlite3_vfs vfs{};
  sqlite3_vfs* below = nullptr;
  QStringList canonicalPaths;
  bool registered = false;
};

namespace {

std::atomic<ReadOnlySqliteFiles::Layer*> gLayer{nullptr};

// The paths SQLite gives xOpen are full; the file exists when it is opened read-only.
bool isListed(const ReadOnlySqliteFiles::Layer& layer, const char* name) {
  if (!name) return false;
  const QString canonical = QFileInfo(QString::fromUtf8(name)).canonicalFilePath();
  return !canonical.isEmpty() && layer.canonicalPaths.contains(canonical);
}

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  ReadOnlySqliteFiles::Layer* layer = gLayer.load();
  // What the unix layer does when opening for writing is refused: open read-only and
  // say so in the out flags, which the pager then follows.
  if ((flags & SQLITE_OPEN_MAIN_DB) && isListed(*layer, name))
    flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  return layer->below->xOpen(layer->below, name, file, flags, outFlags);
}

}  // namespace

ReadOnlySqliteFiles::ReadOnlySqliteFiles(const QStringList& paths) : _layer(std::make_unique<Layer>()) {
  sqlite3_initialize();
  _layer->below = sqlite3_vfs_find(nullptr);
  for (const QString& p : paths) _layer->canonicalPaths << QFileInfo(p).canonicalFilePath();
  if (!_layer->below || gLayer.load()) return;
  // The layer below's own functions ignore the layer they are called through (xOpen
  // aside, which gets the layer below itself), so they are taken over as they are.
  _layer->vfs = *_layer->below;
  _layer->vfs.pNext = nullptr;
  _layer->vfs.zName = "kelvane-read-only-files";
  _layer->vfs.xOpen = openFile;
  gLayer.store(_layer.get());
  _layer->registered = sqlite3_vfs_register(&_layer->vfs, 1) == SQLITE_OK;
  if (!_layer->registered) gLayer.store(nullptr);
}

ReadOnlySqliteFiles::~ReadOnlySqliteFiles() {
  if (!_layer->registered) return;
  sqlite3_vfs_unregister(&_layer->vfs);
  gLayer.store(nullptr);
}

bool ReadOnlySqliteFiles::active() const { return _layer->registered; }
