/*
 * Puts a thin file system layer over SQLite's default one and forwards each file call to it. The
 * constructor copies the default layer's table, swaps in its own name, file size and xOpen, and
 * registers the copy as the default. From then on openFile hands SQLite a WatchedFile whose
 * methods pass the work to the lower layer's file. watchedWrite alone looks at its arguments first
 * and, once armed, ends the process. The free functions reach the layer through gLayer, so it has
 * to be set for as long as SQLite can call openFile.
 */
#include "testkit/sqlite/sqlite_kill_at_growth.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

#include <sqlite3.h>

struct SqliteKillAtGrowth::Layer {
  // SQLite keeps a pointer to this struct while it is registered, so the Layer must stay at one
  // address until it is unregistered.
  sqlite3_vfs vfs{};
  sqlite3_vfs* below = nullptr;
  // Atomic because arm() may run on another thread than the one that writes.
  std::atomic<bool> armed{false};
  bool registered = false;
};

// Named after the file: the unity build compiles it beside the read-only layer.
namespace sqlite_kill_at_growth {

// File methods receive only the file, not the layer, so they find it here. A non-null value also
// makes a second instance give up in its constructor.
std::atomic<SqliteKillAtGrowth::Layer*> gLayer{nullptr};

// Every file SQLite opens: the layer below's file, held right after this one, whose
// methods do the work. Only the write of a main database file looks first (a journal
// grows by appending, before the database is written).
struct WatchedFile {
  // Must stay the first member: SQLite sees only a sqlite3_file pointer, which is cast back to
  // WatchedFile.
  sqlite3_file base;
  // Points into the same block of memory, just behind this struct, so it is never freed on its
  // own.
  sqlite3_file* below;
  bool mainDatabase;
};

sqlite3_file* below(sqlite3_file* f) { return reinterpret_cast<WatchedFile*>(f)->below; }

int watchedClose(sqlite3_file* f) { return below(f)->pMethods->xClose(below(f)); }
int watchedRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
  return below(f)->pMethods->xRead(below(f), out, n, at);
}
int watchedWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
  SqliteKillAtGrowth::Layer* layer = gLayer.load();
  if (layer && layer->armed.load() && reinterpret_cast<WatchedFile*>(f)->mainDatabase) {
    sqlite3_int64 size = 0;
    // Only the start offset is compared, with the size asked afresh for each write. In a file of
    // 8192 bytes a write at 4096 passes and one at 8192 kills. An empty file dies at its first
    // write, since 0 >= 0. If the size cannot be read, the write goes through.
    if (below(f)->pMethods->xFileSize(below(f), &size) == SQLITE_OK && at >= size) {
      // Comes before the forwarded write, so the new page never reaches the file. SIGKILL cannot
      // be caught, so no destructor or SQLite rollback gets to tidy up the journal.
      kill(getpid(), SIGKILL);
      _exit(137);  // not reached
    }
  }
  return below(f)->pMethods->xWrite(below(f), data, n, at);
}
int watchedTruncate(sqlite3_file* f, sqlite3_int64 size) { return below(f)->pMethods->xTruncate(below(f), size); }
int watchedSync(sqlite3_file* f, int flags) { return below(f)->pMethods->xSync(below(f), flags); }
int watchedFileSize(sqlite3_file* f, sqlite3_int64* size) { return below(f)->pMethods->xFileSize(below(f), size); }
int watchedLock(sqlite3_file* f, int level) { return below(f)->pMethods->xLock(below(f), level); }
int watchedUnlock(sqlite3_file* f, int level) { return below(f)->pMethods->xUnlock(below(f), level); }
int watchedCheckReservedLock(sqlite3_file* f, int* out) {
  return below(f)->pMethods->xCheckReservedLock(below(f), out);
}
int watchedFileControl(sqlite3_file* f, int op, void* arg) { return below(f)->pMethods->xFileControl(below(f), op, arg); }
int watchedSectorSize(sqlite3_file* f) { return below(f)->pMethods->xSectorSize(below(f)); }
int watchedDeviceCharacteristics(sqlite3_file* f) { return below(f)->pMethods->xDeviceCharacteristics(below(f)); }

// Version 1: no shared memory and no memory map, which a rollback journal needs neither.
const sqlite3_io_methods kWatched = {1,
                                     watchedClose,
                                     watchedRead,
                                     watchedWrite,
                                     watchedTruncate,
                                     watchedSync,
                                     watchedFileSize,
                                     watchedLock,
                                     watchedUnlock,
                                     watchedCheckReservedLock,
                                     watchedFileControl,
                                     watchedSectorSize,
                                     watchedDeviceCharacteristics,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  SqliteKillAtGrowth::Layer* layer = gLayer.load();
  auto* watched = reinterpret_cast<WatchedFile*>(file);
  watched->below = reinterpret_cast<sqlite3_file*>(watched + 1);
  watched->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  // The lower layer gets its own table as the first argument, not the copy SQLite called with.
  const int rc = layer->below->xOpen(layer->below, name, watched->below, flags, outFlags);
  // SQLite calls xClose only on a file whose methods are set.
  watched->base.pMethods = watched->below->pMethods ? &kWatched : nullptr;
  return rc;
}

}  // namespace sqlite_kill_at_growth

SqliteKillAtGrowth::SqliteKillAtGrowth() : _layer(std::make_unique<Layer>()) {
  sqlite3_initialize();
  _layer->below = sqlite3_vfs_find(nullptr);
  // Leaves registered false, so the destructor will not clear a gLayer that belongs to another
  // instance.
  if (!_layer->below || sqlite_kill_at_growth::gLayer.load()) return;
  _layer->vfs = *_layer->below;
  _layer->vfs.pNext = nullptr;
  _layer->vfs.zName = "kelvane-kill-at-growth";
  // SQLite allocates this many bytes per open file, which must hold both structs. On a 64-bit
  // build WatchedFile takes 24 bytes, so a lower file of 120 makes 144.
  _layer->vfs.szOsFile = static_cast<int>(sizeof(sqlite_kill_at_growth::WatchedFile)) + _layer->below->szOsFile;
  _layer->vfs.xOpen = sqlite_kill_at_growth::openFile;
  // Set before registering, because another thread may open a file the moment the layer is the
  // default, and openFile uses gLayer without a null check.
  sqlite_kill_at_growth::gLayer.store(_layer.get());
  _layer->registered = sqlite3_vfs_register(&_layer->vfs, 1) == SQLITE_OK;
  if (!_layer->registered) sqlite_kill_at_growth::gLayer.store(nullptr);
}

SqliteKillAtGrowth::~SqliteKillAtGrowth() {
  if (!_layer->registered) return;
  // Unregistered before gLayer is cleared, so that a new open no longer arrives at openFile when
  // the pointer is null.
  sqlite3_vfs_unregister(&_layer->vfs);
  sqlite_kill_at_growth::gLayer.store(nullptr);
}

bool SqliteKillAtGrowth::active() const { return _layer->registered; }

void SqliteKillAtGrowth::arm() { _layer->armed.store(true); }
