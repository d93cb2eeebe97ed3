/*
 * Turns flight ends into a text block of fixed size and back, and loads and saves that block as a
 * file. Saving formats the whole list and overwrites from the start; loading drops lines it cannot
 * parse, the blank padding among them.
 */
#include "kelvane/storage/services/kept_flight_ends.h"

#include <sstream>

#include <QFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "common/files/file_write.h"

namespace {

constexpr const char* kHeader = "kelvane flight ends 1";

}  // namespace

std::string keptFlightEndsText(const std::vector<KeptFlightEnd>& ends) {
  std::string text = std::string(kHeader) + "\n";
  for (const KeptFlightEnd& end : ends) {
    const std::string line = std::string(end.of == KeptFlightEnd::Of::aircraft ? "aircraft " : "flight ") +
                             std::to_string(end.key) + " " + std::to_string(end.endedAtUs) + "\n";
    // One byte stays free for the final newline: at 4080 bytes a line of 15 still fits (4095), one
    // of 16 ends the list.
    if (text.size() + line.size() >= kKeptFlightEndsBytes) break;
    text += line;
  }
  text.resize(kKeptFlightEndsBytes - 1, ' ');
  return text + "\n";
}

std::vector<KeptFlightEnd> readKeptFlightEnds(const std::string& text) {
  std::vector<KeptFlightEnd> ends;
  std::istringstream in(text);
  std::string line;
  // A different first line, or an empty file, reads as no ends rather than as an error.
  if (!std::getline(in, line) || line != kHeader) return ends;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string of, rest;
    KeptFlightEnd end;
    // Exactly three fields count: "flight 12 500 9" is skipped for its fourth.
    if (!(fields >> of >> end.key >> end.endedAtUs) || (fields >> rest)) continue;
    if (of == "aircraft") end.of = KeptFlightEnd::Of::aircraft;
    else if (of == "flight") end.of = KeptFlightEnd::Of::flight;
    else continue;
    ends.push_back(end);
  }
  return ends;
}

Result<std::vector<KeptFlightEnd>> loadKeptFlightEnds(const QString& path) {
  QFile file(path);
  if (!file.exists()) return std::vector<KeptFlightEnd>{};
  if (!file.open(QIODevice::ReadOnly))
    return makeInternalError("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
  return readKeptFlightEnds(file.read(qint64(kKeptFlightEndsBytes)).toStdString());
}

Status saveKeptFlightEnds(const QString& path, const std::vector<KeptFlightEnd>& ends) {
  const std::string what = "Cannot write " + path.toStdString();
  QFile file(path);
  // Read-write without truncation: the bytes already on the disk are overwritten.
  if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return makeFileWriteError(what, file);
  const std::string text = keptFlightEndsText(ends);
  if (writeToFile(file, text.data(), qint64(text.size())) != qint64(text.size())) return makeFileWriteError(what, file);
  // Cuts a longer file to size; a failure is ignored because loading reads no further than that
  // size.
  if (file.size() > qint64(text.size())) (void)file.resize(qint64(text.size()));
#ifdef Q_OS_UNIX
  // fsync covers only what the system already holds, which is why the file is opened unbuffered.
  if (::fsync(file.handle()) != 0) return makeInternalError(what + ": the disk did not take it");
#endif
  return Status::success();
}
