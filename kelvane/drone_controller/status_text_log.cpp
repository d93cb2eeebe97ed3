/*
 * Keeps a bounded queue of status texts with a running byte count, and joins the kept texts on
 * request.
 */
#include "kelvane/drone_controller/status_text_log.h"

void StatusTextLog::append(std::string text) {
  // Counted before the move below, after which the size of text is unspecified.
  _bytes += text.size();
  _texts.push_back(std::move(text));
  ++_appended;
  while (_texts.size() > 1 && (_texts.size() > kMaxTexts || _bytes > kMaxBytes)) {
    _bytes -= _texts.front().size();
    _texts.pop_front();
  }
  notifyListeners();
}

std::string StatusTextLog::text() const {
  std::string out;
  out.reserve(_bytes + _texts.size());
  for (const std::string& t : _texts) {
    out += t;
    out += '\n';
  }
  return out;
}
