#pragma once
// Points the process logger at a file of a temporary folder for the test's life.

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "logger/logger.h"

class LogCapture {
 public:
  LogCapture() : _path(_dir.filePath("app.log").toStdString()) {
    shutdownLogger();
    initLogger(_path);
  }
  ~LogCapture() { shutdownLogger(); }
  std::string text() const {
    QFile f(QString::fromStdString(_path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
  }

 private:
  QTemporaryDir _dir;
  std::string _path;
};
