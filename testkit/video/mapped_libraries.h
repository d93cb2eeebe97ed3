#pragma once
// The shared libraries of GStreamer (Qt Multimedia's media backend on Linux) mapped in
// this process, counted once each; -1 when the process's map cannot be read. A station
// that shows its video with our own painted picture maps none.

#include <QByteArray>
#include <QFile>
#include <QSet>

inline int gstreamerLibrariesMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return -1;
  QSet<QByteArray> files;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QByteArray file = line.mid(line.lastIndexOf(' ') + 1);
    if (file.contains("libgst")) files.insert(file);
  }
  return int(files.size());
}
