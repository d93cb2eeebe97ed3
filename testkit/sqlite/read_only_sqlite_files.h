#pragma once
// ReadOnlySqliteFiles: while one lives, SQLite opens the named database files the way it
// opens a file this process may not write (a file mode, a read-only mount): asked for
// read-write, it quietly opens the file read-only and every later write fails with
// "attempt to write a readonly database". Unlike a chmod this holds for root too.
//
// It is SQLite's default file system layer for as long as it lives (any thread), passing
// everything else through to the layer that was the default before. Connections to the
// named files must be closed before it is destroyed. One at a time per process.

#include <memory>

#include <QString>
#include <QStringList>

class ReadOnlySqliteFiles {
 public:
  explicit ReadOnlySqliteFiles(const QStringList& paths);
  ~ReadOnlySqliteFiles();
  ReadOnlySqliteFiles(const ReadOnlySqliteFiles&) = delete;
  ReadOnlySqliteFiles& operator=(const ReadOnlySqliteFiles&) = delete;

  // False when SQLite would not take the layer (the test cannot run).
  bool active() const;

  struct Layer;  // the layer SQLite calls (read_only_sqlite_files.cpp)

 private:
  std::unique_ptr<Layer> _layer;
};
