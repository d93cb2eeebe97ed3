#pragma once
// The start-up error of a failed database step: the step's headline, then what the pilot
// can do about the cause. Deleting the file loses every setting, aircraft and fence in it,
// so that advice is given only where nothing better is known: never for another station on
// the folder (the whole message is the lock's own text), a file another program holds
// (busy), a full disk or a file this user may not write.

#include <string>

#include <QString>

#include "common/errors/error_types.h"

ErrorPtr databaseStartupError(const std::string& headline, ErrorPtr cause, const QString& databasePath);
