#pragma once
// Where the application log lives: "app.log" in the folder "logs" of the application
// support folder, which is made (with all missing parents) on the way.

#include <QString>

#include "common/errors/result.h"

// The per-user application support folder (empty when the platform has none).
QString applicationSupportFolder();

// The log file's path; an InternalError when the support folder is unknown or the
// folder cannot be made.
Result<QString> resolveLogFilePath(const QString& supportFolder);
