#include "common/logger/logger.h"
#include "common/logger/log_files.h"
#include "common/logger/log_text.h"
#include "common/logger/unwritten_lines.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include "common/files/file_write.h"

// The logger's state. Everything runs on the event loop; the mutex is only there
// because Qt may report its own messages from its internal threads.
namespace {

using log_text::escapeLineBreaks;
using log_text::formatLine;
using log_text::safeFormat;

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
  // The last rotation failed: the file is written on up to twice its bound, and rotation
  // is tried again each time another tenth of the bound has been logged.
  bool rotationRefused = false;
  uint64_t loggedSinceRotationTry = 0;
  bool rotationFailureSaid = false;
  std::map<std::string, LineKind> kinds;  // by kind key; ordered, so summaries come in one order
  std::optional<TimePoint> nextSummaryDue;
  // The first problem with the file in this run, and whether the listener has it.
  std::optional<LogFileProblem> fileProblem;
  bool fileProblemHanded = false;
  // Lines the file did not take, written first when it takes lines again; the line that
  // first said lines were lost, for the listener once per run.
  UnwrittenLogLines unwritten;
  std::optional<LogFileProblem> linesLost;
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
void sayFileProblem(const std::string& text, const std::string& reason = {}) {
  writeStandardError("[LOGGER] " + text);
  LoggerState& s = state();
  if (!s.fileProblem) s.fileProblem = LogFileProblem{text, reason};
}

void handOverFileProblem() {
  LoggerState& s = state();
  if (!s.fileProblemListener) return;
  std::optional<LogFileProblem> problem;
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
  s.rotationRefused = false;
  s.loggedSinceRotationTry = 0;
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
      if (logFileEndsInsideALine(logFilePath)) s.unwritten.endCutLine();
    } else {
      sayFileProblem("Cannot open log file " + logFilePath + ": " + file->errorString().toStdString() +
                         "; logging to the console.",
                     fileProblemReason(*file));
    }
  }
}

void ensureInitialized() {
  if (state().initialised) return;
  writeStandardError("[LOGGER] initLogger() was not called, using console fallback.");
  initialize(false, {}, LogLimits{});
}

// ---- the size bound of the file --------------------------------------------------------

// How far a file that cannot be rotated is written on: twice the bound.
uint64_t refusedRotationBound() { return 2 * state().limits.maxFileBytes; }

std::string lostLinesText(uint64_t lost) {
  return "Lost " + std::to_string(lost) + " log lines while the log file could not be written";
}
// Stamped with the time of the first line lost, so that the file's times run in order.
std::string lostLinesLine(uint64_t lost, std::chrono::system_clock::time_point firstLost) {
  return formatLine(firstLost, LogLevel::severe, kAppLogger, lostLinesText(lost));
}

// A file that could not be rotated takes nothing past refusedRotationBound(): the lines
// wait in memory like those of a full disk until a rotation succeeds.
bool heldAtBound(size_t size) {
  const LoggerState& s = state();
  return s.rotationRefused && s.fileBytes + size > refusedRotationBound();
}

size_t writeToSink(const char* data, size_t size) {
  LoggerState& s = state();
  if (heldAtBound(size)) return 0;
  const qint64 written = writeToFile(*s.sink, data, qint64(size));
  if (written <= 0) return 0;
  s.fileBytes += uint64_t(written);
  return size_t(written);
}

size_t writeToStandardOutput(const char* data, size_t size) {
  const size_t written = std::fwrite(data, 1, size, stdout);
  std::fflush(stdout);
  return written;
}

// Moves app.log to app.log.1 (and each old file one further, the oldest dropped) and
// opens a new app.log. A log that cannot be moved stays as it is and is written on, up
// to refusedRotationBound(); the first such failure of a run is said in the log and on
// standard error. A log that cannot be opened again sends the lines to the console.
void rotateLogFile() {
  LoggerState& s = state();
  const std::string path = *s.logFilePath;
  s.sink->flush();
  s.sink->close();
  s.sink.reset();
  std::string problem;
  const bool moved = moveLogToOldFiles(path, s.limits.oldFiles, &problem);
  s.rotationRefused = !moved;
  s.loggedSinceRotationTry = 0;
  auto file = std::make_unique<QFile>(QString::fromStdString(path));
  if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::Append)) {
    sayFileProblem("Cannot open log file " + path + " again after rotating it: " +
                       file->errorString().toStdString() + "; logging to the console.",
                   fileProblemReason(*file));
    s.logFilePath.reset();
    s.rotatable = false;
    return;
  }
  s.fileBytes = uint64_t(std::max<qint64>(file->size(), 0));
  s.sink = std::move(file);
  if (!moved && !s.rotationFailureSaid) {
    s.rotationFailureSaid = true;
    const std::string text = "Cannot rotate log file " + path + ": " + problem + "; it is written on up to " +
                             std::to_string(refusedRotationBound()) + " bytes";
    writeStandardError("[LOGGER] " + text);
    const auto now = std::chrono::system_clock::now();
    uint64_t saidLost = 0;
    s.unwritten.write(formatLine(now, LogLevel::severe, kAppLogger, text), now, writeToSink, lostLinesLine, &saidLost);
    if (saidLost > 0 && !s.linesLost) s.linesLost = LogFileProblem{lostLinesText(saidLost), {}};
  }
}

// Before a line of that many bytes: the file is rotated when the line would take it past
// its bound; after a failed rotation, again once another tenth of the bound has been
// logged. Never while a line cut short is unfinished: a line is not split between files.
void boundFileBefore(size_t lineBytes) {
  LoggerState& s = state();
  if (!s.sink || !s.rotatable || s.unwritten.lineCut()) return;
  if (s.rotationRefused) s.loggedSinceRotationTry += lineBytes;
  if (s.fileBytes == 0 || s.fileBytes + lineBytes <= s.limits.maxFileBytes) return;
  if (!s.rotationRefused || s.loggedSinceRotationTry >= std::max<uint64_t>(s.limits.maxFileBytes / 10, 1))
    rotateLogFile();
}

// Writes one finished line (without its terminating line break) to the sink, after the
// lines it did not take before, rotating the file first when the line would take it past
// its bound. What the sink does not take is kept for the next line (UnwrittenLogLines).
void writeRawLine(LogLevel level, const std::string& loggerName, const std::string& body) {
  LoggerState& s = state();
  const auto madeAt = std::chrono::system_clock::now();
  std::string line = formatLine(madeAt, level, loggerName, body);
  boundFileBefore(line.size());
  const size_t lineBytes = line.size();
  uint64_t saidLost = 0;
  const bool all = s.unwritten.write(std::move(line), madeAt, s.sink ? writeToSink : writeToStandardOutput,
                                     lostLinesLine, &saidLost);
  if (saidLost > 0 && !s.linesLost) s.linesLost = LogFileProblem{lostLinesText(saidLost), {}};
  if (!all && s.sink && !s.writeFailureSaid) {
    s.writeFailureSaid = true;
    const std::string path = s.logFilePath.value_or("");
    if (heldAtBound(lineBytes)) {
      sayFileProblem("Cannot write log file " + path + ": it could not be rotated and has reached " +
                     std::to_string(refusedRotationBound()) + " bytes");
    } else {
      sayFileProblem("Cannot write log file " + path + ": " + fileProblemText(*s.sink), fileProblemReason(*s.sink));
    }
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

void initLogger(const std::string& logFilePath, const LogLimits& limits) {
  InsideLogger guard;
  initialize(true, logFilePath, limits);
}

void setLogFileProblemListener(LogFileProblemListener listener) {
  InsideLogger guard;  // hands a problem already met to the new listener
  state().fileProblemListener = std::move(listener);
}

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
  if (s.sink && !s.unwritten.empty())
    s.unwritten.write({}, std::chrono::system_clock::now(), writeToSink, lostLinesLine, &saidLost);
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
