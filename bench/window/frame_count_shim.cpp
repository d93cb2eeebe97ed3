// Counts the frames a window shows, for the still-station scripts: preloaded into the
// real executable (LD_PRELOAD), it wraps QBackingStore::flush, through which Qt Quick's
// software renderer presents every frame, headless and on X alike, and appends one byte
// to the file named by KELVANE_FRAME_COUNT_FILE for each. The file's size is the count.
// A GPU scene graph presents through OpenGL instead and is not counted.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include <QBackingStore>

namespace {

int countFile() {
  static const int fd = [] {
    const char* path = std::getenv("KELVANE_FRAME_COUNT_FILE");
    return path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }();
  return fd;
}

using Flush = void (*)(QBackingStore*, const QRegion&, QWindow*, const QPoint&);

}  // namespace

void QBackingStore::flush(const QRegion& region, QWindow* window, const QPoint& offset) {
  static const auto real = reinterpret_cast<Flush>(
      dlsym(RTLD_NEXT, "_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint"));
  if (const int fd = countFile(); fd >= 0) {
    const char frame = 'f';
    [[maybe_unused]] const auto written = ::write(fd, &frame, 1);
  }
  real(this, region, window, offset);
}
