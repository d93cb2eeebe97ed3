/*
 * Claims a folder for one station through an exclusive flock on a file in it. acquire opens the
 * file, tries the lock without waiting, then records its process id and hands the descriptor to
 * the FolderLock, whose destructor closes it. On refusal it reads the recorded id for the error
 * text.
 */
#include "kelvane/storage/folder_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string lockPath(const std::string& folder) { return folder + "/" + FolderLock::kFileName; }

// The process id the lock file holds; 0 when it holds none.
long recordedPid(int fd) {
  // Zeroed and read one byte short, so the text always ends in a null for strtol.
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof(text) - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end != text && pid > 0 ? pid : 0;
}

std::string inUseText(const std::string& folder, long pid) {
  std::string text = "Another station is already running on the folder " + folder;
  if (pid > 0) text += " (process " + std::to_string(pid) + ")";
  return text + ": only one station at a time can use it. Close the other station, then start this one again.";
}

}  // namespace

FolderInUseError::FolderInUseError(std::string folder, long holderPid)
    : InternalError(inUseText(folder, holderPid)), _folder(std::move(folder)), _holderPid(holderPid) {}

Result<std::unique_ptr<FolderLock>> FolderLock::acquire(const std::string& folder) {
  const std::string path = lockPath(folder);
  // Opened without O_TRUNC: the lock is not held yet, and truncating would wipe the running
  // holder's process id.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return makeInternalError("Cannot open the lock file " + path + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since the read and the close below may change errno.
    const int why = errno;
    const long holder = recordedPid(fd);
    ::close(fd);
    if (why == EWOULDBLOCK) return ErrorPtr(std::make_shared<FolderInUseError>(folder, holder));
    return makeInternalError("Cannot lock " + path + ": " + std::strerror(why));
  }
  const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
  // The process id is for the refusal's text only: a failure to write it changes nothing.
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  return std::unique_ptr<FolderLock>(new FolderLock(fd, folder));
}

FolderLock::~FolderLock() { ::close(_fd); }
