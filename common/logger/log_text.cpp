/*
 * Builds the text of a log line from a time, a level, a logger name and a body, and turns an error
 * into such a body. formatLine inserts the name and body as given, so line breaks have to be
 * escaped before it is called; safeFormat does that for an error's two messages but leaves the
 * stack trace in lines. Nothing is kept between calls.
 */
#include "common/logger/log_text.h"

#include <cstdio>
#include <ctime>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimRight(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && isBlank(s[end - 1])) --end;
  return s.substr(0, end);
}

}  // namespace

namespace log_text {

std::string escapeLineBreaks(const std::string& text) {
  if (text.find_first_of("\r\n") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string safeFormat(const ZeError& error) {
  // Trimming comes before escaping: a trailing line break is dropped here, whereas once escaped it
  // would be ordinary characters that trimRight keeps.
  const std::string parts[3] = {escapeLineBreaks(trimRight(error.userMessage())),
                                escapeLineBreaks(trimRight(error.internalMessage())),
                                trimRight(error.stackTraceString())};
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += '\n';
    out += part;
  }
  return trimRight(out);
}

std::string formatLine(std::chrono::system_clock::time_point madeAt, LogLevel level, const std::string& loggerName,
                       const std::string& body) {
  return "[" + formatLogTimestamp(madeAt) + "] [" + logLevelName(level) + "] [" + loggerName + "] " + body + "\n";
}

}  // namespace log_text

std::string logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::fine: return "FINE";
    case LogLevel::info: return "INFO";
    case LogLevel::severe: return "SEVERE";
  }
  return std::to_string(int(level));
}

std::string formatLogTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<microseconds>(time.time_since_epoch());
  auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
  auto micros = (sinceEpoch - seconds).count();
  // duration_cast truncates towards zero, so 1 microsecond before the epoch gives 0 seconds and -1
  // micros; the borrow makes that -1 seconds and 999999 micros.
  if (micros < 0) {  // before 1970: keep the fraction positive
    micros += 1'000'000;
    seconds -= std::chrono::seconds(1);
  }
  const std::time_t t = std::time_t(seconds.count());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char text[48];
  const int year = local.tm_year + 1900;
  // 123456 micros split into millis 123 and rest 456, printed as .123456; 123000 leaves rest 0 and
  // prints .123.
  const long millis = long(micros / 1000), rest = long(micros % 1000);
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld", year, local.tm_mon + 1,
                        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  // snprintf returns the length it wanted, so n is checked before it serves as an offset into
  // text.
  if (rest != 0 && n > 0 && size_t(n) < sizeof text) std::snprintf(text + n, sizeof text - size_t(n), "%03ld", rest);
  return text;
}

