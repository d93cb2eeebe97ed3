/*
 * Replays what the log file refused in a fixed order: the rest of a cut line, then the notice of
 * dropped lines, then whole lines, oldest first. write() drains this backlog before it offers a
 * new line; a refused line goes to _rest if part of it was taken, otherwise through keep().
 */
#include "common/logger/unwritten_lines.h"

#include <utility>

void UnwrittenLogLines::endCutLine() {
  if (_rest.empty()) _rest = "\n";
}

bool UnwrittenLogLines::write(std::string line, Time madeAt, const Write& write, const LostLine& lostLine,
                              uint64_t* saidLost) {
  if (!drain(write, lostLine, saidLost)) {
    if (!line.empty()) keep(Line{std::move(line), madeAt});
    return false;
  }
  const size_t taken = write(line.data(), line.size());
  if (taken == line.size()) return true;
  if (taken > 0) _rest = line.substr(taken);
  else keep(Line{std::move(line), madeAt});
  return false;
}

bool UnwrittenLogLines::drain(const Write& write, const LostLine& lostLine, uint64_t* saidLost) {
  if (!_rest.empty()) {
    _rest.erase(0, write(_rest.data(), _rest.size()));
    if (!_rest.empty()) return false;
  }
  if (_dropped > 0) {
    const std::string said = lostLine(_dropped, _firstDroppedAt);
    const size_t taken = write(said.data(), said.size());
    if (taken == 0) return false;
    if (saidLost) *saidLost += _dropped;
    // Settled once any part of the notice is out: its remainder moves to _rest, which is never
    // dropped, and later drops start a new count.
    _dropped = 0;
    if (taken < said.size()) {
      _rest = said.substr(taken);
      return false;
    }
  }
  while (!_lines.empty()) {
    Line front = std::move(_lines.front());
    _lines.pop_front();
    _bytes -= front.text.size();
    const size_t taken = write(front.text.data(), front.text.size());
    if (taken == front.text.size()) continue;
    if (taken > 0) {
      _rest = front.text.substr(taken);
    } else {
      _bytes += front.text.size();
      _lines.push_front(std::move(front));
    }
    return false;
  }
  return true;
}

void UnwrittenLogLines::keep(Line line) {
  _bytes += line.text.size();
  _lines.push_back(std::move(line));
  // A line over the limit by itself goes too: with a limit of 10, texts of 4 and 12 bytes make 16,
  // then 12, then 0, and two are counted.
  while (_bytes > _maxBytes && !_lines.empty()) {
    if (_dropped == 0) _firstDroppedAt = _lines.front().madeAt;
    _bytes -= _lines.front().text.size();
    _lines.pop_front();
    ++_dropped;
  }
}

std::string UnwrittenLogLines::takeAll() {
  std::string all = std::move(_rest);
  for (const Line& line : _lines) all += line.text;
  clear();
  return all;
}

void UnwrittenLogLines::clear() {
  _rest.clear();
  _lines.clear();
  _bytes = 0;
  _dropped = 0;
}
