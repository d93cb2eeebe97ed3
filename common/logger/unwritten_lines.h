#pragma once
// The lines the log file did not take (a full disk, a file at its size limit), kept in
// memory in their order and written before any newer line once the file takes lines
// again, so that a passing failure loses nothing. Bounded: once the kept lines pass
// maxBytes the oldest whole lines are dropped and counted, and a line written in their
// place says how many, stamped with the time of the first of them, so that the file's
// times still run in order. The rest of a line the file took only in part is kept first
// and never dropped: the file already holds its beginning.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

class UnwrittenLogLines {
 public:
  using Time = std::chrono::system_clock::time_point;
  // Writes the bytes; gives how many were taken (0 when none).
  using Write = std::function<size_t(const char* data, size_t size)>;
  // The line, with its line break, that says how many lines were lost, the first of
  // them made at firstLost.
  using LostLine = std::function<std::string(uint64_t lost, Time firstLost)>;

  void setMaxBytes(size_t maxBytes) { _maxBytes = maxBytes; }
  bool empty() const { return _rest.empty() && _lines.empty() && _dropped == 0; }
  size_t keptLines() const { return _lines.size() + (_rest.empty() ? 0 : 1); }
  uint64_t dropped() const { return _dropped; }
  // A line the file took only in part is still to be finished.
  bool lineCut() const { return !_rest.empty(); }
  // The file ends inside a line written before (a run that ended on a full disk): the
  // next bytes written to it end that line first, so that no line is glued to it.
  void endCutLine();

  // Writes what is kept, then the line (with its line break), made at `madeAt`; whatever
  // is not taken is kept. True when all of it was written. *saidLost grows by the lost
  // lines that a line written now has said.
  bool write(std::string line, Time madeAt, const Write& write, const LostLine& lostLine, uint64_t* saidLost);
  // Everything kept, in order, and forgets it (the last resort at shut-down).
  std::string takeAll();
  void clear();

 private:
  struct Line {
    std::string text;
    Time madeAt;
  };
  bool drain(const Write& write, const LostLine& lostLine, uint64_t* saidLost);
  void keep(Line line);

  std::string _rest;         // of a line the file took in part
  std::deque<Line> _lines;  // whole lines, oldest first
  size_t _bytes = 0;         // of _lines
  size_t _maxBytes = 256 * 1024;
  uint64_t _dropped = 0;  // before _lines, not yet said
  Time _firstDroppedAt;   // of the first of them
};
