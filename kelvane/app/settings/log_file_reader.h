#pragma once
// Reading the application log for the log viewer: the tail of the file the logger writes,
// split into lines that carry the level of the nearest record head at or above them,
// newest line first.

#include <optional>
#include <vector>

#include <QColor>
#include <QString>

#include "common/errors/result.h"

// The viewer's levels, in the order of its filter chips.
enum class LogViewerLevel { debug, info, warning, error };

struct LogLine {
  QString text;
  LogViewerLevel level = LogViewerLevel::info;
  bool pinned = false;  // shown under every filter

  bool operator==(const LogLine&) const = default;
};

// At most this many bytes at the end of the file are read.
inline constexpr qint64 logTailLimitBytes = 204800;

// The notices of a load, in the active language.
struct LogNoticeTexts {
  QString consoleOnly = QStringLiteral("No log file available. Logs are only written to file in release builds.");
  QString missingFile = QStringLiteral("Log file does not exist yet:");  // then a line break and the path
  QString tailUnreadable = QStringLiteral("Failed to read log file.");
  QString empty = QStringLiteral("Log file is empty.");
};

// The level of a record head ("[time] [LEVEL] [logger] ..."), or none for a line
// without one. SEVERE and SHOUT are errors, WARNING a warning, INFO info, any other
// word (FINE...) debug.
std::optional<LogViewerLevel> logHeadLevel(const QString& line);

// The lines of a load, newest first (see the header comment). path none or empty: the
// logger writes to the console only. A file above the tail limit is read from its last
// logTailLimitBytes bytes, malformed UTF-8 replaced, its partial first line dropped; a
// smaller one is read whole and must be valid UTF-8, and the rest of the limit is read
// from the end of the logger's previous file (rotatedLogFilePath 1) when there is one,
// leniently, as lines older than the present file's. The notices are lines; any other
// failure (the file cannot be opened or read, invalid UTF-8 in a small file) is the
// InternalError of the load.
Result<std::vector<LogLine>> loadLogLines(const std::optional<QString>& path, const LogNoticeTexts& texts = {});

// The lines a filter shows: every line without a level, else those of the level and the
// pinned ones, in their order.
std::vector<LogLine> filterLogLines(const std::vector<LogLine>& lines, std::optional<LogViewerLevel> level);

// The colour a level's lines and chip carry.
QColor logLevelColor(LogViewerLevel level);
