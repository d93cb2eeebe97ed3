#pragma once
// Spinning the one event loop in tests until something has happened, bounded in real
// time so that a fault fails the test instead of hanging it. Time that the code under
// test measures comes from its injected clock, never from this wait.

#include <functional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <qcoro/qcorotask.h>

// Processes events until cond() holds or maxMs of real time have passed; the result is
// cond() at the end. Events are handled at least once after every false cond(), also
// when cond() itself outlasted the wait (a grab of the window on a loaded machine):
// otherwise a short wait in a loop would never let a timer, a queued call or a frame
// happen at all.
inline bool spinUntil(const std::function<bool()>& cond, int maxMs = 5000) {
  QDeadlineTimer deadline(maxMs);
  while (!cond()) {
    if (deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      return cond();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// Runs a started task to completion on the event loop and gives its value; fails the
// wait (and returns the fallback) when it takes more than maxMs of real time.
template <typename T>
struct SpunTask {
  bool finished = false;
  std::optional<T> value;
};

template <typename T>
SpunTask<T> spinTask(QCoro::Task<T> task, int maxMs = 5000) {
  auto state = std::make_shared<SpunTask<T>>();
  auto run = [](QCoro::Task<T> t, std::shared_ptr<SpunTask<T>> s) -> QCoro::Task<> {
    s->value.emplace(co_await std::move(t));
    s->finished = true;
  };
  auto runner = run(std::move(task), state);
  spinUntil([&] { return state->finished; }, maxMs);
  return *state;
}

inline bool spinTask(QCoro::Task<> task, int maxMs = 5000) {
  auto done = std::make_shared<bool>(false);
  auto run = [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
    co_await std::move(t);
    *d = true;
  };
  auto runner = run(std::move(task), done);
  spinUntil([&] { return *done; }, maxMs);
  return *done;
}
