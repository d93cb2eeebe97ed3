#pragma once
// The performance overlay's figures: how many frames the window drew in the second up to
// its last frame, and how long that second's frames took from their synchronisation to
// their swap. The overlay measures the frames the window draws anyway and asks for none of
// its own: on a still screen it draws nothing.
//
// FrameRateFigures is the arithmetic, on times the caller gives. FrameMeter is the QML
// item that feeds it from its window's frames while `running`; it has no content.
//
// Its own change costs one frame, which would otherwise count as a frame drawn and change
// the figures again: the frame after a change of the figures is not counted, and the
// figures change at most once a second (at the first counted frame a second or more after
// the last change), so the overlay adds at most one frame a second to a busy screen and
// none to a still one. Event loop only; the window's frame signals may come from its
// render thread and are handed over.

#include <atomic>
#include <chrono>
#include <deque>

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class FrameRateFigures {
 public:
  static constexpr double kWindowMs = 1000;

  // A frame swapped at `atMs` (any monotonic time base) that took `frameMs`; true when the
  // figures shown changed (they change at most once per kWindowMs).
  bool frameDrawn(double atMs, double frameMs);
  // The figures changed and the overlay is being redrawn for it: the next frame is its own.
  void ownFrameAhead() { _ownFrameAhead = true; }

  int framesPerSecond() const { return _framesPerSecond; }
  double frameMs() const { return _frameMs; }

 private:
  struct Frame {
    double atMs;
    double frameMs;
  };
  std::deque<Frame> _recent;  // counted frames within kWindowMs of the newest
  bool _ownFrameAhead = false;
  bool _shown = false;
  double _shownAtMs = 0;
  int _framesPerSecond = 0;
  double _frameMs = 0;
};

class FrameMeter : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(int framesPerSecond READ framesPerSecond NOTIFY figuresChanged)
  Q_PROPERTY(double frameMs READ frameMs NOTIFY figuresChanged)

 public:
  explicit FrameMeter(QQuickItem* parent = nullptr);
  ~FrameMeter() override;

  bool running() const { return _running; }
  void setRunning(bool running);
  int framesPerSecond() const { return _figures.framesPerSecond(); }
  double frameMs() const { return _figures.frameMs(); }

 signals:
  void runningChanged();
  void figuresChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void follow(QQuickWindow* window);
  void frameDrawn(double atMs, double frameMs);

  bool _running = false;
  QPointer<QQuickWindow> _window;
  QMetaObject::Connection _sync, _swap;
  QElapsedTimer _clock;
  std::atomic<qint64> _syncAtNs{-1};
  FrameRateFigures _figures;
};
