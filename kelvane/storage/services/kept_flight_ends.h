#pragma once
// The ends of flights that the flights table could not take (a full disk), kept in a
// small file beside the database until they are written there.
//
// The file is made at its full size (kKeptFlightEndsBytes) while the disk has room and
// later only overwritten in place: a disk that has filled up still takes it, where
// SQLite, which needs room for its journal, takes nothing. Its text:
//   kelvane flight ends 1
//   aircraft <manet address> <end, µs since the epoch>    close every open row the aircraft started by then
//   flight <row id> <end, µs since the epoch>             close that row
// then blanks up to the size. A line that does not read so is skipped (a write torn by
// a power cut loses those ends, nothing else).

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "common/errors/result.h"

inline constexpr size_t kKeptFlightEndsBytes = 4096;

struct KeptFlightEnd {
  enum class Of { aircraft, flight };
  Of of = Of::aircraft;
  int64_t key = 0;  // the aircraft's address or the flight's row id
  int64_t endedAtUs = 0;

  bool operator==(const KeptFlightEnd&) const = default;
};

// The file's text for these ends, exactly kKeptFlightEndsBytes long; ends beyond what
// fits are left out (the first ones are kept).
std::string keptFlightEndsText(const std::vector<KeptFlightEnd>& ends);
std::vector<KeptFlightEnd> readKeptFlightEnds(const std::string& text);

// Any thread. The ends in the file; none when there is no file.
Result<std::vector<KeptFlightEnd>> loadKeptFlightEnds(const QString& path);
// Any thread. Overwrites the file with these ends, in place (made when missing), and
// syncs it to the disk.
Status saveKeptFlightEnds(const QString& path, const std::vector<KeptFlightEnd>& ends);
