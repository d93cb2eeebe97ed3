#pragma once
// A writer process that prints one line for each save that succeeded, killed with
// SIGKILL in the middle of its work: the writer's side (sayLine) and the test's
// (runAndKill). A line seen by the test was written after its save had committed.

#include <cstdio>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Writes the line and flushes it at once, so that the kill cannot hold it back.
inline void sayLine(const QString& line) {
  QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

// Reads whole lines from the child until `enough` lines arrived (or the bounded wait
// ends), then kills it with SIGKILL and collects the lines it wrote before dying.
inline QStringList runAndKill(QProcess& child, int enough) {
  QStringList lines;
  QByteArray pending;
  auto drain = [&] {
    pending += child.readAllStandardOutput();
    int nl;
    while ((nl = pending.indexOf('\n')) >= 0) {
      lines << QString::fromUtf8(pending.left(nl));
      pending.remove(0, nl + 1);
    }
  };
  while (lines.size() < enough && child.state() == QProcess::Running && child.waitForReadyRead(10000)) drain();
  child.kill();  // SIGKILL
  child.waitForFinished(10000);
  drain();  // lines already in the pipe were written after their save succeeded
  return lines;
}
