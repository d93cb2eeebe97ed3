#pragma once
// SqliteKillAtGrowth: while one lives, SQLite's default file system layer passes every
// call through to the layer that was the default before, except one: once armed, the
// first write to a main database file at or past the file's end kills the process with
// SIGKILL. A commit that adds pages writes the pages that lie within the file first
// (page 1, with the new page count in its header, among them) and the new ones after, so
// the kill leaves what a kill -9 or a power loss leaves between those writes: a header
// that counts more pages than the file has, and the hot rollback journal beside it.
//
// For a process of its own that is meant to die (the test's child), one at a time.

#include <memory>

class SqliteKillAtGrowth {
 public:
  SqliteKillAtGrowth();
  ~SqliteKillAtGrowth();
  SqliteKillAtGrowth(const SqliteKillAtGrowth&) = delete;
  SqliteKillAtGrowth& operator=(const SqliteKillAtGrowth&) = delete;

  // False when SQLite would not take the layer.
  bool active() const;
  // From now on (any thread), a write that would lengthen a database file kills.
  void arm();

  struct Layer;  // the layer SQLite calls (sqlite_kill_at_growth.cpp)

 private:
  std::unique_ptr<Layer> _layer;
};
