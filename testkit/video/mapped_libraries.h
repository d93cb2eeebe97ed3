#pragma once
// Shared libraries mapped in this process, read from /proc/self/maps.

#include <QByteArray>
#include <QFile>
#include <QSet>

// The mapped files whose path contains `part`, counted once each; -1 when the process's
// map cannot be read.
inline int librariesMapped(const QByteArray& part) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return -1;
  QSet<QByteArray> files;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QByteArray file = line.mid(line.lastIndexOf(' ') + 1);
    if (file.contains(part)) files.insert(file);
  }
  return int(files.size());
}

// GStreamer's (Qt Multimedia's media backend on Linux). A station that shows its video
// with our own painted picture maps none.
inline int gstreamerLibrariesMapped() { return librariesMapped("libgst"); }

// The station's video sink module, which only a GPU scene graph's VideoOutput loads.
inline int videoSinkModuleMapped() { return librariesMapped("libkelvane_video_sink"); }
