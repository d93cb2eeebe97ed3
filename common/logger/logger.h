#pragma once
// The process-wide logger "app". Every line:
//   [<local ISO 8601 time>] [<LEVEL>] [<logger name>] <message>[. <error text>][\n<stack trace>]
// Levels: FINE (500), INFO (800), SEVERE (1000); the root level starts at INFO.
// All logging happens on the one event loop; each line is written and flushed inside
// the logging call. Carriage returns and line feeds inside a one-line message are
// escaped so that text from outside cannot forge log lines; a ZeError's format (which
// may span lines) is written as it is.

#include <optional>
#include <string>

#include <QString>

#include "errors/error_types.h"

enum class LogLevel : int {
  fine = 500,
  info = 800,
  severe = 1000,
};

// Opens the file for appending and starts the logger on it. Refused (with a line on
// standard error) when the logger is already running, e.g. after a console fallback.
void initLogger(const std::string& logFilePath);

void logInfo(const std::string& message);
void logDebug(const std::string& message, const ErrorPtr& error = nullptr, const std::string& stackTrace = {});
void logError(const std::string& message, const ErrorPtr& error = nullptr, const std::string& stackTrace = {});
// An error object that is not one of ours (an exception text, a platform error): its
// text form is used like a ZeError's.
void logError(const std::string& message, const std::string& errorText, const std::string& stackTrace = {});
// The error's format text at SEVERE (FINE for ZeLogLevel::debug), nothing attached.
void logZeError(const ZeError& error);
inline void logZeError(const ErrorPtr& error) {
  if (error) logZeError(*error);
}

inline void logInfo(const QString& message) { logInfo(message.toStdString()); }
inline void logDebug(const QString& message) { logDebug(message.toStdString()); }
inline void logError(const QString& message, const ErrorPtr& error = nullptr) { logError(message.toStdString(), error); }

// Records of another named logger (e.g. a library's), written under that name.
void logNamed(const std::string& loggerName, LogLevel level, const std::string& message);

void setLoggerLevel(LogLevel level);
LogLevel loggerLevel();
std::optional<std::string> getCurrentLogFilePath();
// Closes the file and returns the logger to its not-started state.
void shutdownLogger();

// Routes Qt's own messages (qDebug, qWarning, QML warnings...) into the logger.
void installQtMessageRouting();
