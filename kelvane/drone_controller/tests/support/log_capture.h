#pragma once
// The process log of one test: the logger writes at FINE into a fresh file whose text
// the test reads back.

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>

#include "logger/logger.h"

class LogCapture {
 public:
  LogCapture() {
    shutdownLogger();
    _path = QDir(_dir.path()).filePath("app.log").toStdString();
    initLogger(_path);
    setLoggerLevel(LogLevel::fine);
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

 private:
  QTemporaryDir _dir;
  std::string _path;
};
