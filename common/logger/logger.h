#pragma once
// The process-wide logger "app". Every line:
//   [<local ISO 8601 time>] [<LEVEL>] [<logger name>] <message>[. <error text>][\n<stack trace>]
// Levels: FINE (500), INFO (800), SEVERE (1000); the root level starts at INFO.
// All logging happens on the one event loop; each line is written and flushed inside
// the logging call. Carriage returns and line feeds inside a message or an error text
// are written as the two characters "\r" / "\n", so that text from outside (an
// aircraft, a peer) cannot forge log lines. A ZeError's format keeps its own line breaks
// between its user text, its internal text and its stack trace, and stack traces stay
// multi-line; only line breaks inside the user and internal texts are escaped.
// A log file that cannot be opened is said once on standard error and the lines go to
// the console instead. Lines the open file does not take (a full disk, a write cut
// short) are kept in memory, up to LogLimits::unwrittenBytes, and written in their order
// before the next line once the file takes lines again; beyond that bound the oldest
// are dropped, and a line in their place, stamped with the time of the first of them,
// says how many ("Lost <n> log lines while the log file could not be written"). Lines
// still kept at shut-down go to standard error. A write the disk cut short is said as
// "the disk is full", and a file found ending inside a line (a run that ended on a full
// disk) gets a line break before the first new line, so that no line is glued to it.
//
// The log is bounded (LogLimits): lines of one kind beyond a budget per interval are
// counted instead of written, and said in one summary line, and the file is rotated at a
// size bound, so that a flood of rejected input neither fills the disk nor pushes the
// real errors out of the log viewer's tail.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QString>

#include "common/errors/error_types.h"
#include "common/time/monotonic_clock.h"

enum class LogLevel : int {
  fine = 500,
  info = 800,
  severe = 1000,
};

// "FINE", "INFO", "SEVERE"; any other value as its number.
std::string logLevelName(LogLevel level);

// The bounds of the log.
//
// A kind of line is its level, its logger's name and the first line of its text (the
// message with its error part) with the digits taken out and cut at 120 characters, so
// "seq=41 from 10.0.0.7:5000" and "seq=42 from 10.0.0.9:5001" are one kind. Of each kind
// the first linesPerKind lines of an interval are written; the others of that interval
// are counted, and once the interval has ended one summary line of the kind's level and
// logger says how many were suppressed: "Suppressed <n> more lines like this in <s> s:
// <the first suppressed line's text>". The summary is written at the first logging call
// after the interval has ended, or at shut-down. At most a few hundred kinds are followed
// at once; lines of further kinds share one budget.
//
// The file is rotated before a line would take it past maxFileBytes: app.log becomes
// app.log.1, app.log.1 becomes app.log.2 and so on up to oldFiles old files (the oldest
// goes), and a new app.log is started. Only regular files are rotated (never a device
// such as /dev/null), and never inside a line cut short: a line is not split between
// files. A log that cannot be moved (a folder that refuses renames, a file another
// program holds open) keeps every line it has and is written on, up to twice
// maxFileBytes, and said once, in the log and on standard error; the rotation is tried
// again each time another tenth of maxFileBytes has been logged. Past twice the bound
// the lines wait in memory as on a full disk (unwrittenBytes) until a rotation succeeds.
struct LogLimits {
  uint64_t maxFileBytes = 10 * 1024 * 1024;  // 0: never rotated
  int oldFiles = 3;
  int linesPerKind = 20;  // 0: no line of any kind is suppressed
  Millis interval = Millis(60'000);
  // The time of the intervals; none: the monotonic clock. Must outlive the logger's run.
  Clock* clock = nullptr;
  // The lines the file did not take, kept to be written when it takes lines again.
  size_t unwrittenBytes = 256 * 1024;
};

// Opens the file for appending and starts the logger on it. Refused (with a line on
// standard error) when the logger is already running, e.g. after a console fallback.
void initLogger(const std::string& logFilePath, const LogLimits& limits = {});

// The pilot is to learn that the log file is not being written, not only standard error
// (a full disk or a folder that cannot be written leaves no other trace). The listener
// takes the first problem with the file in a run of the logger: it cannot be
// opened, a line cannot be written or flushed, or it cannot be opened again after a
// rotation. Once per run: a full disk gives one call, not one per line; and once more
// when the file takes lines again after some were lost, with the text of the line that
// says how many ("Lost <n> log lines while the log file could not be written"). A problem met
// before a listener is set (the file could not be opened at start-up, before any window)
// is handed to the listener when it is set. The listener is called inside the logging
// call that met the problem (or inside this call), so on the thread that logged (a
// decoder's, Qt's own), under the logger's lock: it hands anything bound to a thread to
// that thread's event loop. It may log; an empty one removes it, and once this call has
// returned the old one is not running and is never called again.
// The problem's text is the one said on standard error; its reason, the words the pilot
// can act on where the logger knows them ("the disk is full"), else empty.
struct LogFileProblem {
  std::string text;
  std::string reason;
};
using LogFileProblemListener = std::function<void(const LogFileProblem& problem)>;
void setLogFileProblemListener(LogFileProblemListener listener);

// The n-th old file of a rotated log (n >= 1): the path followed by "." and n.
std::string rotatedLogFilePath(const std::string& logFilePath, int n);

// A stack trace that is given but empty still puts a line break after the line.
using OptionalStackTrace = std::optional<std::string>;

void logInfo(const std::string& message);
void logDebug(const std::string& message, const ErrorPtr& error = nullptr, const OptionalStackTrace& stackTrace = {});
void logError(const std::string& message, const ErrorPtr& error = nullptr, const OptionalStackTrace& stackTrace = {});
// An error object that is not one of ours (an exception text, a platform error): its
// text form is used like a ZeError's.
void logError(const std::string& message, const std::string& errorText, const OptionalStackTrace& stackTrace = {});
// logError(message, nullptr) would otherwise fit both overloads above.
inline void logError(const std::string& message, std::nullptr_t, const OptionalStackTrace& stackTrace = {}) {
  logError(message, ErrorPtr(), stackTrace);
}
// The error's format text at SEVERE (FINE for ZeLogLevel::debug), nothing attached.
void logZeError(const ZeError& error);
inline void logZeError(const ErrorPtr& error) {
  if (error) logZeError(*error);
}

// Literals pick these (a literal would otherwise fit both the std::string and the
// QString overloads).
inline void logInfo(const char* message) { logInfo(std::string(message)); }
inline void logDebug(const char* message, const ErrorPtr& error = nullptr, const OptionalStackTrace& stackTrace = {}) {
  logDebug(std::string(message), error, stackTrace);
}
inline void logError(const char* message, const ErrorPtr& error = nullptr, const OptionalStackTrace& stackTrace = {}) {
  logError(std::string(message), error, stackTrace);
}
inline void logError(const char* message, std::nullptr_t, const OptionalStackTrace& stackTrace = {}) {
  logError(std::string(message), ErrorPtr(), stackTrace);
}

inline void logInfo(const QString& message) { logInfo(message.toStdString()); }
inline void logDebug(const QString& message) { logDebug(message.toStdString()); }
inline void logError(const QString& message, const ErrorPtr& error = nullptr) { logError(message.toStdString(), error); }

// Records of another named logger (e.g. a library's), written under that name.
void logNamed(const std::string& loggerName, LogLevel level, const std::string& message);

void setLoggerLevel(LogLevel level);
LogLevel loggerLevel();
std::optional<std::string> getCurrentLogFilePath();
// Writes the pending summary lines, closes the file and returns the logger to its
// not-started state.
void shutdownLogger();

// Routes Qt's own messages (qDebug, qWarning, QML warnings...) into the logger:
// qDebug at FINE, qInfo at INFO, qWarning, qCritical and qFatal at SEVERE, under the
// message's category name ("qt" for the default category). While the logger is not
// started they go to Qt's previous handler, so they never trigger the console fallback.
// Installing twice changes nothing.
void installQtMessageRouting();

// The time stamp of a log line: local time, "YYYY-MM-DDTHH:MM:SS.mmm", followed by three
// more digits only when the microseconds within the millisecond are not zero.
std::string formatLogTimestamp(std::chrono::system_clock::time_point time);
