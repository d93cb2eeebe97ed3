#pragma once
// FolderLock: one station per application folder. The lock is the file "app.db.lock"
// beside the database, held with an exclusive flock() for as long as the FolderLock lives;
// the system lets go of it when the holder ends, however it ends (a kill, a crash), so no
// stale lock is ever left to clear by hand. The file stays, holding the process id of its
// last holder, which the refusal of a second station names.
//
// acquire() never waits: a folder whose lock another process (or another FolderLock of
// this one) holds fails at once with a FolderInUseError. The descriptor is not inherited
// by child processes. The station takes the lock first of all, before its log is opened
// (the log is in the folder too), and hands it to the database, which holds it from then
// on with it (AppDatabaseOptions::folderLock).

#include <memory>
#include <string>

#include "common/errors/result.h"

// The application folder is in use by another station; userMessage says so, naming the
// folder and the holder's process id when it is known.
class FolderInUseError : public InternalError {
 public:
  FolderInUseError(std::string folder, long holderPid);
  const std::string& folder() const { return _folder; }
  long holderPid() const { return _holderPid; }  // 0: unknown

 private:
  std::string _folder;
  long _holderPid;
};

class FolderLock {
 public:
  static constexpr const char* kFileName = "app.db.lock";

  // The lock of the folder, or a FolderInUseError, or an InternalError when the lock file
  // cannot be made.
  static Result<std::unique_ptr<FolderLock>> acquire(const std::string& folder);
  ~FolderLock();
  // The folder as given to acquire().
  const std::string& folder() const { return _folder; }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  FolderLock(int fd, std::string folder) : _fd(fd), _folder(std::move(folder)) {}
  int _fd;
  std::string _folder;
};
