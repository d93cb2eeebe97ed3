#pragma once
// Captures the process log of one test: the logger writes into a fresh file (at FINE
// unless told otherwise), whose text the test reads back. Closes the logger when done.

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>

#include "common/logger/logger.h"

class LogCapture {
 public:
  explicit LogCapture(LogLevel level = LogLevel::fine) {
    shutdownLogger();
    _path = QDir(_dir.path()).filePath("app.log").toStdString();
    initLogger(_path);
    setLoggerLevel(level);
  }
  ~LogCapture() {
    shutdownLogger();
    setLoggerLevel(LogLevel::info);
  }
  std::string text() const {
    std::ifstream in(_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
  size_t count(const std::string& needle) const {
    std::string t = text();
    size_t n = 0;
    for (size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + needle.size())) ++n;
    return n;
  }

 private:
  QTemporaryDir _dir;
  std::string _path;
};
