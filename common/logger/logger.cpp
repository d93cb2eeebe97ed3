#include "common/logger/logger.h"
#include "common/logger/unwritten_lines.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

// The logger's state. Everything runs on the event loop; the mutex is only there
// because Qt may report its own messages from its internal threads.
namespace {

// The lines of one kind in its present interval.
struct LineKind {
  LogLevel level = LogLevel::info;
  std::string loggerName;
  TimePoint windowStart;
  int written = 0;
  uint64_t suppressed = 0;
  std::string example;    // the first suppressed line's text
  bool overflow = false;  // the shared kind of the lines beyond kMaxLineKinds
};

struct LoggerState {
  bool initialised = false;
  std::unique_ptr<QFile> sink;            // open for appending, or none: console
  std::optional<std::string> logFilePath;  // set only while a file is open
  LogLevel rootLevel = LogLevel::info;
  bool writeFailureSaid = false;
  LogLimits limits;
  bool rotatable = false;   // the sink is a regular file and a size bound is set
  uint64_t fileBytes = 0;   // the sink's size, counted as it is written
  bool rotationFailureSaid = false;
  std::map<std::string, LineKind> kinds;  // by kind key; ordered, so summaries come in one order
  std::optional<TimePoint> nextSummaryDue;
  // The first problem with the file in this run, and whether the listener has it.
  std::optional<std::string> fileProblem;
  bool fileProblemHanded = false;
  // Lines the file did not take, written first when it takes lines again; the line that
  // first said lines were lost, for the listener once per run.
  UnwrittenLogLines unwritten;
  std::optional<std::string> linesLost;
  bool linesLostHanded = false;
  LogFileProblemListener fileProblemListener;  // kept across runs
};

// Kinds followed at once; lines of further kinds share the budget of one overflow kind.
constexpr size_t kMaxLineKinds = 256;
// Characters of a line's text that make up its kind; bytes of the example in a summary.
constexpr size_t kKindTextChars = 120;
constexpr size_t kExampleBytes = 200;

std::recursive_mutex& loggerMutex() {
  static std::recursive_mutex m;
  return m;
}

LoggerState& state() {
  static LoggerState s;
  return s;
}

// Set while this thread is inside the logger, so that a Qt message raised by the
// logger's own work (e.g. a file warning) is not routed back into it.
thread_local bool tInsideLogger = false;

void handOverFileProblem();

class InsideLogger {
 public:
  InsideLogger() : _lock(loggerMutex()), _previous(tInsideLogger) { tInsideLogger = true; }
  // The outermost call hands a new file problem to the listener once its own work is
  // done, so that a listener that logs never runs in the middle of writing a line.
  ~InsideLogger() {
    tInsideLogger = _previous;
    if (!_previous) handOverFileProblem();
  }

 private:
  std::lock_guard<std::recursive_mutex> _lock;
  bool _previous;
};

const char* const kAppLogger = "app";

void writeStandardError(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// Said on standard error and kept for the listener, which gets it once the logging
// call has finished (see InsideLogger).
void sayFileProblem(const std::string& text) {
  writeStandardError("[LOGGER] " + text);
  LoggerState& s = state();
  if (!s.fileProblem) s.fileProblem = text;
}

void handOverFileProblem() {
  LoggerState& s = state();
  if (!s.fileProblemListener) return;
  std::optional<std::string> problem;
  if (s.fileProblem && !s.fileProblemHanded) {
    s.fileProblemHanded = true;
    problem = s.fileProblem;
  } else if (s.linesLost && !s.linesLostHanded) {
    s.linesLostHanded = true;
    problem = s.linesLost;
  }
  if (!problem) return;
  // A copy: the listener may log, or set another listener.
  LogFileProblemListener listener = s.fileProblemListener;
  listener(*problem);
  handOverFileProblem();  // the loss of lines, when both came in one call
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimRight(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && isBlank(s[end - 1])) --end;
  return s.substr(0, end);
}

// Line breaks of one-line text as the two characters "\r" and "\n".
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

// ZeError::format with the line breaks inside the user and internal texts escaped; the
// stack trace keeps its lines. Equal to format() when those texts are one line each.
std::string safeFormat(const ZeError& error) {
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

bool passes(LogLevel level) { return int(level) >= int(state().rootLevel); }

void initialize(bool fileOutput, const std::string& logFilePath, const LogLimits& limits) {
  LoggerState& s = state();
  if (s.initialised) {
    writeStandardError("[LOGGER] initialize() called more than once; ignoring.");
    return;
  }
  s.initialised = true;
  s.rootLevel = LogLevel::info;
  s.writeFailureSaid = false;
  s.rotationFailureSaid = false;
  s.limits = limits;
  s.kinds.clear();
  s.nextSummaryDue.reset();
  s.rotatable = false;
  s.fileBytes = 0;
  s.fileProblem.reset();
  s.fileProblemHanded = false;
  s.unwritten.clear();
  s.unwritten.setMaxBytes(limits.unwrittenBytes);
  s.linesLost.reset();
  s.linesLostHanded = false;
  if (fileOutput && !logFilePath.empty()) {
    auto file = std::make_unique<QFile>(QString::fromStdString(logFilePath));
    // Unbuffered: each write says what the file took, so a line it took only in part is
    // finished later rather than left cut in a buffer.
    if (file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      // Devices and pipes are never renamed away, however much is written to them.
      s.rotatable = limits.maxFileBytes > 0 && !file->isSequential() && QFileInfo(file->fileName()).isFile();
      s.fileBytes = uint64_t(std::max<qint64>(file->size(), 0));
      s.sink = std::move(file);
      s.logFilePath = logFilePath;
    } else {
      sayFileProblem("Cannot open log file " + logFilePath + ": " + file->errorString().toStdString() +
                     "; logging to the console.");
    }
  }
}

void ensureInitialized() {
  if (state().initialised) return;
  writeStandardError("[LOGGER] initLogger() was not called, using console fallback.");
  initialize(false, {}, LogLimits{});
}

// ---- the size bound of the file --------------------------------------------------------

// Moves app.log to app.log.1 (and each old file one further, the oldest dropped) and
// opens a new app.log. A log that cannot be moved is emptied instead; a log that cannot
// be opened again sends the lines to the console.
void rotateLogFile() {
  LoggerState& s = state();
  const std::string path = *s.logFilePath;
  s.sink->flush();
  s.sink->close();
  s.sink.reset();
  const QString current = QString::fromStdString(path);
  bool moved = false;
  if (s.limits.oldFiles > 0) {
    QFile::remove(QString::fromStdString(rotatedLogFilePath(path, s.limits.oldFiles)));
    for (int n = s.limits.oldFiles - 1; n >= 1; --n) {
      const QString from = QString::fromStdString(rotatedLogFilePath(path, n));
      if (QFile::exists(from)) QFile::rename(from, QString::fromStdString(rotatedLogFilePath(path, n + 1)));
    }
    moved = QFile::rename(current, QString::fromStdString(rotatedLogFilePath(path, 1)));
  } else {
    moved = QFile::remove(current);
  }
  auto file = std::make_unique<QFile>(current);
  const QIODevice::OpenMode mode =
      QIODevice::WriteOnly | QIODevice::Unbuffered | (moved ? QIODevice::Append : QIODevice::Truncate);
  if (!file->open(mode)) {
    sayFileProblem("Cannot open log file " + path + " again after rotating it: " +
                   file->errorString().toStdString() + "; logging to the console.");
    s.logFilePath.reset();
    s.rotatable = false;
    return;
  }
  if (!moved && !s.rotationFailureSaid) {
    s.rotationFailureSaid = true;
    writeStandardError("[LOGGER] Cannot rotate log file " + path + "; it is started again empty.");
  }
  s.fileBytes = uint64_t(std::max<qint64>(file->size(), 0));
  s.sink = std::move(file);
}

std::string formatLine(LogLevel level, const std::string& loggerName, const std::string& body) {
  return "[" + formatLogTimestamp(std::chrono::system_clock::now()) + "] [" + logLevelName(level) + "] [" +
         loggerName + "] " + body + "\n";
}

std::string lostLinesText(uint64_t lost) {
  return "Lost " + std::to_string(lost) + " log lines while the log file could not be written";
}
std::string lostLinesLine(uint64_t lost) { return formatLine(LogLevel::severe, kAppLogger, lostLinesText(lost)); }

size_t writeToSink(const char* data, size_t size) {
  LoggerState& s = state();
  const qint64 written = s.sink->write(data, qint64(size));
  if (written <= 0) return 0;
  s.fileBytes += uint64_t(written);
  return size_t(written);
}

size_t writeToStandardOutput(const char* data, size_t size) {
  const size_t written = std::fwrite(data, 1, size, stdout);
  std::fflush(stdout);
  return written;
}

// Writes one finished line (without its terminating line break) to the sink, after the
// lines it did not take before, rotating the file first when the line would take it past
// its bound. What the sink does not take is kept for the next line (UnwrittenLogLines).
void writeRawLine(LogLevel level, const std::string& loggerName, const std::string& body) {
  LoggerState& s = state();
  std::string line = formatLine(level, loggerName, body);
  if (s.sink && s.rotatable && s.fileBytes > 0 && s.fileBytes + line.size() > s.limits.maxFileBytes)
    rotateLogFile();
  uint64_t saidLost = 0;
  const bool all =
      s.unwritten.write(std::move(line), s.sink ? writeToSink : writeToStandardOutput, lostLinesLine, &saidLost);
  if (saidLost > 0 && !s.linesLost) s.linesLost = lostLinesText(saidLost);
  if (!all && s.sink && !s.writeFailureSaid) {
    s.writeFailureSaid = true;
    sayFileProblem("Cannot write log file " + s.logFilePath.value_or("") + ": " +
                   s.sink->errorString().toStdString());
  }
}

// At shut-down: the lines the file never took go to standard error, the last place left.
void giveUpUnwritten() {
  LoggerState& s = state();
  if (s.unwritten.empty()) return;
  const size_t kept = s.unwritten.keptLines();
  const uint64_t dropped = s.unwritten.dropped();
  writeStandardError("[LOGGER] " + std::to_string(kept) + " log lines could not be written to " +
                     s.logFilePath.value_or("the log file") +
                     (dropped > 0 ? " and " + std::to_string(dropped) + " more were lost" : std::string()) +
                     (kept > 0 ? "; they follow:" : "."));
  std::fputs(s.unwritten.takeAll().c_str(), stderr);
  std::fflush(stderr);
}

// ---- the budget of each kind of line ---------------------------------------------------

// The injected clock, else the monotonic reading (not Clock::system(), whose timers a
// line logged late in the process's exit must not need).
TimePoint limitsNow() {
  LoggerState& s = state();
  return s.limits.clock ? s.limits.clock->now() : MonotonicClock::now();
}

bool suppressionOn() {
  const LogLimits& l = state().limits;
  return l.linesPerKind > 0 && l.interval.count() > 0;
}

// The first line, cut to at most maxBytes without splitting a UTF-8 sequence (the log
// viewer refuses a file with a broken one).
std::string firstLine(const std::string& body, size_t maxBytes) {
  size_t end = std::min(body.find('\n'), body.size());
  if (end > maxBytes) {
    end = maxBytes;
    while (end > 0 && (uint8_t(body[end]) & 0xC0) == 0x80) --end;
  }
  return body.substr(0, end);
}

std::string kindKey(LogLevel level, const std::string& loggerName, const std::string& body) {
  std::string key = std::to_string(int(level)) + '\x1f' + loggerName + '\x1f';
  const size_t end = body.find('\n');
  size_t taken = 0;
  for (size_t i = 0; i < body.size() && i != end && taken < kKindTextChars; ++i) {
    if (body[i] >= '0' && body[i] <= '9') continue;
    key += body[i];
    ++taken;
  }
  return key;
}

std::string durationText(Micros d) {
  const long long ms = std::chrono::duration_cast<Millis>(d).count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

void writeSummary(const LineKind& kind, Micros window) {
  writeRawLine(kind.level, kind.loggerName,
               "Suppressed " + std::to_string(kind.suppressed) +
                   (kind.overflow ? " more lines of other kinds in " : " more lines like this in ") + durationText(window) +
                   ": " + kind.example);
}

// Writes the summaries of the kinds whose interval has ended (all of them when `all`),
// and forgets the kinds whose interval is over.
void flushSummaries(TimePoint now, bool all) {
  LoggerState& s = state();
  if (!all && (!s.nextSummaryDue || now < *s.nextSummaryDue)) return;
  s.nextSummaryDue.reset();
  const Micros interval = s.limits.interval;
  for (auto it = s.kinds.begin(); it != s.kinds.end();) {
    LineKind& kind = it->second;
    const TimePoint end = kind.windowStart + interval;
    const bool over = now >= end;
    if (kind.suppressed > 0 && (over || all)) {
      writeSummary(kind, over ? interval : std::max(Micros(0), now - kind.windowStart));
      kind.suppressed = 0;
    }
    if (over || all) {
      it = s.kinds.erase(it);
      continue;
    }
    if (kind.suppressed > 0 && (!s.nextSummaryDue || end < *s.nextSummaryDue)) s.nextSummaryDue = end;
    ++it;
  }
}

// Whether a line is written (true) or counted into its kind's summary (false).
bool admitLine(LogLevel level, const std::string& loggerName, const std::string& body) {
  if (!suppressionOn()) return true;
  LoggerState& s = state();
  const TimePoint now = limitsNow();
  flushSummaries(now, false);
  std::string key = kindKey(level, loggerName, body);
  auto it = s.kinds.find(key);
  if (it == s.kinds.end()) {
    bool overflow = false;
    if (s.kinds.size() >= kMaxLineKinds) {
      // Forget the kinds whose interval is over; when none is, share the overflow budget.
      std::erase_if(s.kinds, [&](const auto& entry) { return now >= entry.second.windowStart + s.limits.interval; });
      overflow = s.kinds.size() >= kMaxLineKinds;
      if (overflow) key = std::to_string(int(level)) + "\x1f*";  // no real key has a single separator
    }
    it = s.kinds.find(key);
    if (it == s.kinds.end()) it = s.kinds.emplace(key, LineKind{level, loggerName, now, 0, 0, {}, overflow}).first;
  }
  LineKind& kind = it->second;
  if (now >= kind.windowStart + s.limits.interval) {  // a new interval of this kind
    kind.windowStart = now;
    kind.written = 0;
  }
  if (kind.written < s.limits.linesPerKind) {
    ++kind.written;
    return true;
  }
  if (kind.suppressed == 0) {
    kind.example = firstLine(body, kExampleBytes);
    const TimePoint end = kind.windowStart + s.limits.interval;
    if (!s.nextSummaryDue || end < *s.nextSummaryDue) s.nextSummaryDue = end;
  }
  ++kind.suppressed;
  return false;
}

// Writes one finished line within its kind's budget.
void writeLine(LogLevel level, const std::string& loggerName, const std::string& body) {
  if (admitLine(level, loggerName, body)) writeRawLine(level, loggerName, body);
}

// One record: the message, then the error part and the stack part.
//   errorText: the error object's text form (none when no error is attached);
//   errorIsOwnFormat: the error is a ZeError whose format equals the message;
//   errorHoldsStack: the error is an InternalError or a TimeoutError.
void handleRecord(LogLevel level, const std::string& loggerName, const std::string& message,
                  const std::optional<std::string>& errorText, const std::string& rawErrorText,
                  bool errorIsOwnFormat, bool errorHoldsStack, const OptionalStackTrace& stackTrace) {
  if (!passes(level)) return;
  std::string body = escapeLineBreaks(message);
  if (errorText && !rawErrorText.empty() && message.find(rawErrorText) == std::string::npos && !errorIsOwnFormat)
    body += ". " + *errorText;
  if (!errorHoldsStack && stackTrace) body += "\n" + *stackTrace;
  writeLine(level, loggerName, body);
}

void logWithError(LogLevel level, const std::string& message, const ErrorPtr& error,
                  const OptionalStackTrace& stackTrace) {
  InsideLogger guard;
  ensureInitialized();
  if (!passes(level)) return;
  if (!error) {
    handleRecord(level, kAppLogger, message, std::nullopt, {}, false, false, stackTrace);
    return;
  }
  const std::string raw = error->format();
  const bool ownFormat = raw == message;
  const bool holdsStack = isInternalError(error);
  if (ownFormat) {
    // The message is the error's own format: written like logZeError, with its lines.
    std::string body = safeFormat(*error);
    if (!holdsStack && stackTrace) body += "\n" + *stackTrace;
    writeLine(level, kAppLogger, body);
    return;
  }
  handleRecord(level, kAppLogger, message, safeFormat(*error), raw, false, holdsStack, stackTrace);
}

QtMessageHandler previousQtHandler = nullptr;
bool qtRoutingInstalled = false;

void routeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  bool routed = false;
  if (!tInsideLogger) {
    InsideLogger guard;
    if (state().initialised) {
      LogLevel level = LogLevel::severe;
      switch (type) {
        case QtDebugMsg: level = LogLevel::fine; break;
        case QtInfoMsg: level = LogLevel::info; break;
        case QtWarningMsg:
        case QtCriticalMsg:
        case QtFatalMsg: level = LogLevel::severe; break;
      }
      std::string name = "qt";
      if (context.category && std::string(context.category) != "default") name = context.category;
      handleRecord(level, name, message.toStdString(), std::nullopt, {}, false, false, std::nullopt);
      routed = true;
    }
  }
  if (!routed && previousQtHandler) previousQtHandler(type, context, message);
  if (!routed && !previousQtHandler)
    writeStandardError(escapeLineBreaks(message.toStdString()));
}

}  // namespace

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
  const long millis = long(micros / 1000), rest = long(micros % 1000);
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld", year, local.tm_mon + 1,
                        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  if (rest != 0 && n > 0 && size_t(n) < sizeof text) std::snprintf(text + n, sizeof text - size_t(n), "%03ld", rest);
  return text;
}

void initLogger(const std::string& logFilePath, const LogLimits& limits) {
  InsideLogger guard;
  initialize(true, logFilePath, limits);
}

void setLogFileProblemListener(LogFileProblemListener listener) {
  InsideLogger guard;  // hands a problem already met to the new listener
  state().fileProblemListener = std::move(listener);
}

std::string rotatedLogFilePath(const std::string& logFilePath, int n) { return logFilePath + "." + std::to_string(n); }

void logInfo(const std::string& message) { logWithError(LogLevel::info, message, nullptr, std::nullopt); }

void logDebug(const std::string& message, const ErrorPtr& error, const OptionalStackTrace& stackTrace) {
  logWithError(LogLevel::fine, message, error, stackTrace);
}

void logError(const std::string& message, const ErrorPtr& error, const OptionalStackTrace& stackTrace) {
  logWithError(LogLevel::severe, message, error, stackTrace);
}

void logError(const std::string& message, const std::string& errorText, const OptionalStackTrace& stackTrace) {
  InsideLogger guard;
  ensureInitialized();
  handleRecord(LogLevel::severe, kAppLogger, message, escapeLineBreaks(errorText), errorText, false, false,
               stackTrace);
}

void logZeError(const ZeError& error) {
  InsideLogger guard;
  ensureInitialized();
  const LogLevel level = error.level() == ZeLogLevel::debug ? LogLevel::fine : LogLevel::severe;
  if (!passes(level)) return;
  // The format is the message as it is: its own line breaks stay, nothing is attached.
  writeLine(level, kAppLogger, safeFormat(error));
}

void logNamed(const std::string& loggerName, LogLevel level, const std::string& message) {
  InsideLogger guard;
  if (!state().initialised) {
    // No sink yet: not lost, but not a reason to start the console fallback either.
    writeStandardError("[" + loggerName + "] " + escapeLineBreaks(message));
    return;
  }
  handleRecord(level, escapeLineBreaks(loggerName), message, std::nullopt, {}, false, false, std::nullopt);
}

void setLoggerLevel(LogLevel level) {
  InsideLogger guard;
  state().rootLevel = level;
}

LogLevel loggerLevel() {
  InsideLogger guard;
  return state().rootLevel;
}

std::optional<std::string> getCurrentLogFilePath() {
  InsideLogger guard;
  return state().logFilePath;
}

void shutdownLogger() {
  InsideLogger guard;
  LoggerState& s = state();
  if (s.initialised && suppressionOn()) flushSummaries(limitsNow(), true);
  s.kinds.clear();
  s.nextSummaryDue.reset();
  uint64_t saidLost = 0;  // one more try; what the file still does not take is not lost without a trace
  if (s.sink && !s.unwritten.empty()) s.unwritten.write({}, writeToSink, lostLinesLine, &saidLost);
  giveUpUnwritten();
  if (s.sink) {
    s.sink->flush();
    s.sink->close();
    s.sink.reset();
  }
  s.logFilePath.reset();
  s.initialised = false;
}

void installQtMessageRouting() {
  InsideLogger guard;
  if (qtRoutingInstalled) return;
  qtRoutingInstalled = true;
  previousQtHandler = qInstallMessageHandler(routeQtMessage);
}
