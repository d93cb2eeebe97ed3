/*
 * Shifts numbered old logs up by one name to free the log's own path, and tells whether an
 * existing log ends in a finished line. Both functions work from the path alone and keep no state
 * between calls.
 */
#include "common/logger/log_files.h"
#include "common/logger/logger.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

std::string rotatedLogFilePath(const std::string& logFilePath, int n) { return logFilePath + "." + std::to_string(n); }

bool moveLogToOldFiles(const std::string& path, int oldFiles, std::string* problem) {
  QFile log(QString::fromStdString(path));
  if (oldFiles <= 0) {
    if (log.remove()) return true;
    if (problem) *problem = log.errorString().toStdString();
    return false;
  }
  // QFile::rename does not overwrite, so the highest number has to go first to free its name.
  QFile::remove(QString::fromStdString(rotatedLogFilePath(path, oldFiles)));
  // Counts down so that each target is free: with oldFiles 3, .2 becomes .3, then .1 becomes .2. A
  // file that stays put blocks those below it, and the final rename then fails.
  for (int n = oldFiles - 1; n >= 1; --n) {
    const QString from = QString::fromStdString(rotatedLogFilePath(path, n));
    if (QFile::exists(from)) QFile::rename(from, QString::fromStdString(rotatedLogFilePath(path, n + 1)));
  }
  // QFile::rename copies where the system cannot rename, and removes the copy again
  // when it then cannot remove the original: the log stays whole either way.
  if (log.rename(QString::fromStdString(rotatedLogFilePath(path, 1)))) return true;
  if (problem) *problem = log.errorString().toStdString();
  return false;
}

bool logFileEndsInsideALine(const std::string& path) {
  const QString name = QString::fromStdString(path);
  if (!QFileInfo(name).isFile()) return false;
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 || !file.seek(file.size() - 1)) return false;
  char last = 0;
  return file.getChar(&last) && last != '\n';
}
