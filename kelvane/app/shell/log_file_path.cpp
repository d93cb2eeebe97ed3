/*
 * Builds the log file's path under a given support folder, returning an error early when the
 * folder for it is unusable.
 */
#include "kelvane/app/shell/log_file_path.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString applicationSupportFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

Result<QString> resolveLogFilePath(const QString& supportFolder) {
  if (supportFolder.isEmpty()) return makeInternalError("No application support folder");
  const QString folder = QDir(supportFolder).filePath(QStringLiteral("logs"));
  if (!QDir().mkpath(folder)) return makeInternalError("Cannot create the folder " + folder.toStdString());
  // mkpath also succeeds for a folder that already exists, whatever its permissions, so being
  // writable needs a test of its own.
  QFileInfo info(folder);
  if (!info.isDir() || !info.isWritable()) return makeInternalError("Cannot write to the folder " + folder.toStdString());
  return QDir(folder).filePath(QStringLiteral("app.log"));
}
