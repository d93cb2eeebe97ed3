#pragma once
// The status texts of one aircraft, as its controller keeps them for the screens.
//
// Bounded: at most kMaxTexts texts and kMaxBytes bytes of text are kept, the oldest going
// first (the newest text is always kept), so that what a text costs, to keep and to show,
// does not grow with how many came before it: a faulty aircraft repeating one in a loop
// costs a steady amount, not an ever longer copy. Texts are appended in place; listeners
// are told after each one and read what they lack (StatusTextLogView says how far a
// reader has got). Event loop only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "common/async/stream.h"

class StatusTextLog : public ChangeNotifier {
 public:
  static constexpr size_t kMaxTexts = 1000;
  static constexpr size_t kMaxBytes = 256 * 1024;

  void append(std::string text);

  // The texts kept, oldest first.
  const std::deque<std::string>& texts() const { return _texts; }
  // Texts appended since the log was made; the oldest kept is number firstKept().
  uint64_t appended() const { return _appended; }
  uint64_t firstKept() const { return _appended - _texts.size(); }
  // The texts kept, each followed by a line break.
  std::string text() const;

 private:
  std::deque<std::string> _texts;
  size_t _bytes = 0;
  uint64_t _appended = 0;
};

// What the status-text holder tells of: the active aircraft's log (none without one) and
// how many texts it had been given then; each new text is a new view of the same log.
struct StatusTextLogView {
  std::shared_ptr<const StatusTextLog> log;
  uint64_t appended = 0;

  bool operator==(const StatusTextLogView&) const = default;
};
