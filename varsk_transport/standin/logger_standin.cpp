// Local stand-in for the process logger, built only while the common library does not
// yet provide one. Same line format, written to the file given to initLogger (or to
// standard error before that).
#include <QDateTime>
#include <cstdio>
#include <fstream>
#include <memory>

#include "logger/logger.h"

namespace {
// Sink and threshold shared by the whole process. While file is null, lines go to standard error.
struct State {
  std::unique_ptr<std::ofstream> file;
  std::optional<std::string> path;
  LogLevel level = LogLevel::info;
};
State& state() {
  // A function-local static is built on first use, so code that logs during static initialization
  // still finds a ready state.
  static State s;
  return s;
}
const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::fine: return "FINE";
    case LogLevel::info: return "INFO";
    default: return "SEVERE";
  }
}
void write(const std::string& name, LogLevel level, const std::string& message, const std::string& errorText,
           const std::string& stack) {
  State& s = state();
  // The numeric comparison relies on the enumerators rising with severity, and a message at
  // exactly the threshold is written.
  if (int(level) < int(s.level)) return;
  std::string line = "[" + QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString() + "] [" +
                     levelName(level) + "] [" + name + "] " + message;
  // The error text is added only when the message does not already contain it: "open failed:
  // timeout" with error text "timeout" stays as it is.
  if (!errorText.empty() && message.find(errorText) == std::string::npos) line += ". " + errorText;
  if (!stack.empty()) line += "\n" + stack;
  line += "\n";
  if (s.file) {
    *s.file << line;
    // Flushed line by line, so that lines already logged are not left in the stream's buffer if
    // the process dies.
    s.file->flush();
  } else {
    std::fputs(line.c_str(), stderr);
  }
}
void writeZe(LogLevel level, const std::string& message, const ErrorPtr& error, const std::string& stack) {
  write("app", level, message, error ? error->format() : std::string(), stack);
}
}  // namespace

void initLogger(const std::string& path) {
  State& s = state();
  // Append mode keeps what earlier runs wrote. A second call replaces the stream, which closes the
  // previous file.
  s.file = std::make_unique<std::ofstream>(path, std::ios::app);
  s.path = path;
}
void logInfo(const std::string& m) { write("app", LogLevel::info, m, {}, {}); }
void logDebug(const std::string& m, const ErrorPtr& e, const std::string& st) { writeZe(LogLevel::fine, m, e, st); }
void logError(const std::string& m, const ErrorPtr& e, const std::string& st) { writeZe(LogLevel::severe, m, e, st); }
void logError(const std::string& m, const std::string& t, const std::string& st) {
  write("app", LogLevel::severe, m, t, st);
}
void logZeError(const ZeError& e) {
  write("app", e.level() == ZeLogLevel::debug ? LogLevel::fine : LogLevel::severe, e.format(), {}, {});
}
void logNamed(const std::string& n, LogLevel l, const std::string& m) { write(n, l, m, {}, {}); }
void setLoggerLevel(LogLevel l) { state().level = l; }
LogLevel loggerLevel() { return state().level; }
std::optional<std::string> getCurrentLogFilePath() { return state().path; }
void shutdownLogger() {
  State& s = state();
  // Later messages go to standard error again; the level set before stays in force.
  s.file.reset();
  s.path.reset();
}
void installQtMessageRouting() {}
