#pragma once
// The offscreen platform's screen as a test sets it: the size of the one screen that the
// windows of the process open on (its available area is the whole screen), changed while
// they are open as a new resolution changes a real one (the windows' screens then report
// the change, as the window system's would). The offscreen platform reads its screens
// from a configuration of its own, which this sets through its native interface.

#include <QSize>

// Sets the screen to that size; false on another platform (the test then skips).
bool setOffscreenScreenSize(QSize size);

// The offscreen screen at a size for one test's scope, set back to the size it had when
// the scope ends.
class OffscreenScreenSize {
 public:
  explicit OffscreenScreenSize(QSize size);
  ~OffscreenScreenSize();
  OffscreenScreenSize(const OffscreenScreenSize&) = delete;
  OffscreenScreenSize& operator=(const OffscreenScreenSize&) = delete;

  // Whether the platform took it.
  bool set() const { return _set; }

 private:
  QSize _before;
  bool _set = false;
};
