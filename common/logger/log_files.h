#pragma once
// The file operations of the log's rotation and opening, apart from the logger's state.

#include <string>

// Moves the closed log at path to path.1, each old file one further first (path.<n> to
// path.<n+1>, the oldest removed), keeping oldFiles old files; with none kept, the log
// is removed. True when the log is gone from its path; otherwise *problem says why and
// the log is where it was, whole (old files that could not be moved stay as they are).
bool moveLogToOldFiles(const std::string& path, int oldFiles, std::string* problem);

// The regular file at path ends inside a line (its last byte is not a line break), as a
// run that ended on a full disk leaves it.
bool logFileEndsInsideALine(const std::string& path);
