#pragma once
// The whole content of a file as bytes in a string; empty when it cannot be read.

#include <string>

#include <QFile>
#include <QString>

inline std::string readFileText(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}
