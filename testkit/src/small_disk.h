#pragma once
// Real file systems for the tests of what a full disk or a folder that refuses renames
// does to the station's files. Linux only; where the machine refuses what a helper needs
// (mounting wants CAP_SYS_ADMIN, the immutable flag CAP_LINUX_IMMUTABLE), ready() is
// false and why() says so, for GTEST_SKIP.
//
//   SmallDisk        a tmpfs of a few pages mounted on a fresh folder: fill() takes every
//                    free byte with a filler file (the next write that needs a new page
//                    is cut short, then fails with ENOSPC), makeRoom() gives them back.
//                    Unmounted (lazily, so an open file does not keep it) when destroyed.
//   UnrenamableFolder  a folder whose entries cannot be created, renamed or removed while
//                    the files in it can still be written: the immutable flag where the
//                    process may set it (root), else no write permission on the folder.

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class SmallDisk {
 public:
  explicit SmallDisk(size_t bytes = 64 * 1024) {
    if (!_mountPoint.isValid()) {
      _why = "no temporary folder to mount on";
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      _why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      return;
    }
    _mounted = true;
  }
  ~SmallDisk() {
    if (_mounted) ::umount2(path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool ready() const { return _mounted; }
  const std::string& why() const { return _why; }
  std::string path() const { return _mountPoint.path().toStdString(); }
  std::string filePath(const std::string& name) const { return path() + "/" + name; }

  // Writes the filler until the disk takes no more; true when it is full.
  bool fill() {
    const int fd = ::open(filePath(kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    bool full = false;
    for (;;) {
      const ssize_t n = ::write(fd, block.data(), block.size());
      if (n < 0) {
        full = errno == ENOSPC;
        break;
      }
    }
    ::close(fd);
    return full;
  }
  void makeRoom() { ::unlink(filePath(kFiller).c_str()); }

 private:
  static constexpr const char* kFiller = ".filler";
  QTemporaryDir _mountPoint;
  bool _mounted = false;
  std::string _why;
};

class UnrenamableFolder {
 public:
  // The folder is made here; write what it is to hold first, then lock().
  UnrenamableFolder() = default;
  ~UnrenamableFolder() { unlock(); }
  UnrenamableFolder(const UnrenamableFolder&) = delete;
  UnrenamableFolder& operator=(const UnrenamableFolder&) = delete;

  std::string path() const { return _dir.path().toStdString(); }
  std::string filePath(const std::string& name) const { return path() + "/" + name; }

  // True when the folder now refuses to create, rename or remove its entries.
  bool lock() {
    if (!_dir.isValid()) {
      _why = "no temporary folder";
      return false;
    }
    if (setImmutable(true)) {
      _immutable = true;
    } else if (::geteuid() != 0 && ::chmod(path().c_str(), 0555) == 0) {
      _readOnly = true;
    } else {
      _why = std::string("cannot make the folder refuse renames here: ") + std::strerror(errno);
      return false;
    }
    // Proof, not trust: a file system may take the flag and still rename.
    const std::string probe = filePath(".probe");
    if (::mkdir(probe.c_str(), 0700) == 0) {
      ::rmdir(probe.c_str());
      unlock();
      _why = "the folder still takes new entries";
      return false;
    }
    return true;
  }
  void unlock() {
    if (std::exchange(_immutable, false)) setImmutable(false);
    if (std::exchange(_readOnly, false)) ::chmod(path().c_str(), 0700);
  }
  const std::string& why() const { return _why; }

 private:
  bool setImmutable(bool on) {
    const int fd = ::open(path().c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return done;
  }

  QTemporaryDir _dir;
  bool _immutable = false;
  bool _readOnly = false;
  std::string _why;
};
