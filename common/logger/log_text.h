#pragma once
// How the logger makes the text of a line, apart from where the line goes.

#include <chrono>
#include <string>

#include "common/errors/error_types.h"
#include "common/logger/logger.h"

namespace log_text {

// Line breaks of one-line text as the two characters "\r" and "\n".
std::string escapeLineBreaks(const std::string& text);

// ZeError::format with the line breaks inside the user and internal texts escaped; the
// stack trace keeps its lines. Equal to format() when those texts are one line each.
std::string safeFormat(const ZeError& error);

// "[<time>] [<LEVEL>] [<logger>] <body>" and its line break.
std::string formatLine(std::chrono::system_clock::time_point madeAt, LogLevel level, const std::string& loggerName,
                       const std::string& body);

}  // namespace log_text
