/*
 * Counts a window's swapped frames and averages their durations. The rendering side stamps the
 * start of synchronisation in _syncAtNs, takes the stamp back at the swap and queues both times to
 * the item's thread, where FrameRateFigures keeps the recent frames. When the figures change,
 * ownFrameAhead is armed before figuresChanged is emitted, so the redraw that follows is the one
 * skipped.
 */
#include "kelvane/app/shell/frame_meter.h"

#include <QQuickWindow>

bool FrameRateFigures::frameDrawn(double atMs, double frameMs) {
  if (_ownFrameAhead) {
    _ownFrameAhead = false;
    return false;
  }
  // A frame exactly kWindowMs old is dropped: at 1500 the one swapped at 500 goes and one at 501
  // stays. The new frame itself always stays, so the mean below never divides by zero.
  _recent.push_back(Frame{atMs, frameMs});
  while (!_recent.empty() && _recent.front().atMs <= atMs - kWindowMs) _recent.pop_front();
  if (_shown && atMs - _shownAtMs < kWindowMs) return false;
  double total = 0;
  for (const Frame& f : _recent) total += f.frameMs;
  const int fps = int(_recent.size());
  const double mean = total / double(_recent.size());
  _shown = true;
  _shownAtMs = atMs;
  if (fps == _framesPerSecond && mean == _frameMs) return false;
  _framesPerSecond = fps;
  _frameMs = mean;
  return true;
}

FrameMeter::FrameMeter(QQuickItem* parent) : QQuickItem(parent) { _clock.start(); }

FrameMeter::~FrameMeter() { follow(nullptr); }

void FrameMeter::setRunning(bool running) {
  if (running == _running) return;
  _running = running;
  follow(running ? window() : nullptr);
  emit runningChanged();
}

void FrameMeter::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemSceneChange) follow(_running ? value.window : nullptr);
}

void FrameMeter::follow(QQuickWindow* window) {
  if (window == _window && (window != nullptr) == bool(_swap)) return;
  disconnect(_sync);
  disconnect(_swap);
  _sync = _swap = {};
  _window = window;
  _syncAtNs = -1;
  if (!window) return;
  // Both on whichever thread renders; the GUI thread waits during the synchronisation.
  _sync = connect(window, &QQuickWindow::beforeSynchronizing, this, [this] { _syncAtNs = _clock.nsecsElapsed(); },
                  Qt::DirectConnection);
  _swap = connect(window, &QQuickWindow::frameSwapped, this, [this] {
    const qint64 now = _clock.nsecsElapsed();
    // The exchange uses each stamp once; a swap with no new synchronisation before it counts as 0
    // ms.
    const qint64 began = _syncAtNs.exchange(-1);
    const double frameMs = began < 0 ? 0.0 : double(now - began) / 1e6;
    QMetaObject::invokeMethod(this, [this, now, frameMs] { frameDrawn(double(now) / 1e6, frameMs); },
                              Qt::QueuedConnection);
  }, Qt::DirectConnection);
}

void FrameMeter::frameDrawn(double atMs, double frameMs) {
  if (!_running || !_figures.frameDrawn(atMs, frameMs)) return;
  _figures.ownFrameAhead();
  emit figuresChanged();
}
