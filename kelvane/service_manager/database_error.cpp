/*
 * Turns the cause of a failed database step into one user error: a folder conflict replaces the
 * headline with its own message, and any other cause keeps the headline and gains advice chosen by
 * the kind of SQLite trouble.
 */
#include "kelvane/service_manager/database_error.h"

#include "kelvane/storage/folder_lock.h"
#include "kelvane/storage/sqlite_database.h"

ErrorPtr databaseStartupError(const std::string& headline, ErrorPtr cause, const QString& databasePath) {
  // Tests only the outermost error, so a conflict wrapped in another error takes the path below.
  if (auto* inUse = dynamic_cast<const FolderInUseError*>(cause.get())) return makeUserError(inUse->message(), cause);
  // The headline may already end a sentence; the advice follows with one full stop.
  std::string text = headline;
  while (!text.empty() && text.back() == '.') text.pop_back();
  const std::string path = databasePath.toStdString();
  switch (sqliteTroubleOf(cause)) {
    case SqliteTrouble::busy:
      text += ". The database file at " + path + " is in use by another program: close that program and start again.";
      break;
    case SqliteTrouble::diskFull:
      text += ". The disk holding the database file at " + path + " is full: free some space on it and start again.";
      break;
    case SqliteTrouble::cannotWrite:
      text += ". The database file at " + path +
              " cannot be written: let this user write the file and its folder, and start again.";
      break;
    default:
      text += ". If this happened after an update or schema change, close the app, delete db file at " + path +
              ", and start again.";
  }
  // The cause is moved only here, after the switch has read it for the last time.
  return makeUserError(std::move(text), std::move(cause));
}
