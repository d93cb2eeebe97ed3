#pragma once
// Coroutine tasks and the one-shot Completer.
//
// Lifetime rules of our coroutines (they run on the one event loop):
//  - a coroutine takes its parameters by value: references may dangle at the first
//    suspension;
//  - a coroutine lambda captures nothing (its captures live in the lambda object, which
//    is usually gone by the first resumption): pass what it needs as parameters;
//  - after each co_await, check that the object the coroutine works for still lives
//    (a QPointer, or a std::weak_ptr / alive-flag of the owner) before touching it.
//
// Completer<T>: completed or failed exactly once; every waiter resumes synchronously
// inside complete()/fail() with the Result. A wait with a time-out resumes with a
// TimeoutError when the time runs out first; the completer itself stays open.

#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/errors/result.h"
#include "common/time/monotonic_clock.h"

template <typename T = void>
using Task = QCoro::Task<T>;

// Result<void> stand-in for completers of nothing.
struct Unit {
  bool operator==(const Unit&) const = default;
};

template <typename T>
class Completer {
  struct State;
  struct Waiter;

 public:
  Completer() : _state(std::make_shared<State>()) {}

  // Returns false (and changes nothing) when already completed or failed.
  bool complete(T value) { return finish(Result<T>(std::move(value))); }
  bool fail(ErrorPtr error) { return finish(Result<T>(std::move(error))); }
  bool isCompleted() const { return _state->result.has_value(); }
  // The outcome, once completed.
  const std::optional<Result<T>>& result() const { return _state->result; }

  class Awaiter {
   public:
    Awaiter(std::shared_ptr<typename Completer::State> state, Clock* clock, Millis timeout, std::string timeoutMessage)
        : _state(std::move(state)), _clock(clock), _timeout(timeout), _timeoutMessage(std::move(timeoutMessage)) {}
    bool await_ready() const { return _state->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) {
      auto waiter = std::make_shared<Waiter>();
      waiter->handle = h;
      _waiter = waiter;
      _state->waiters.push_back(waiter);
      if (_clock) {
        std::weak_ptr<typename Completer::State> weakState = _state;
        std::weak_ptr<Waiter> weakWaiter = waiter;
        std::string message = _timeoutMessage;
        waiter->timer = _clock->singleShot(_timeout, [weakState, weakWaiter, message] {
          auto w = weakWaiter.lock();
          if (!w || w->result) return;
          w->result.emplace(makeTimeoutError(message));
          if (auto s = weakState.lock()) std::erase(s->waiters, w);
          auto handle = w->handle;
          handle.resume();
        });
      }
    }
    Result<T> await_resume() {
      if (_waiter && _waiter->result) return std::move(*_waiter->result);
      return *_state->result;
    }

   private:
    std::shared_ptr<typename Completer::State> _state;
    Clock* _clock;
    Millis _timeout;
    std::string _timeoutMessage;
    std::shared_ptr<typename Completer::Waiter> _waiter;
  };

  // co_await completer.wait() -> Result<T>
  Awaiter wait() const { return Awaiter(_state, nullptr, Millis(0), {}); }
  // co_await completer.wait(clock, 6000ms, "Request timeout") -> Result<T>, TimeoutError on time-out
  Awaiter wait(Clock& clock, Millis timeout, std::string timeoutMessage = "Timeout") const {
    return Awaiter(_state, &clock, timeout, std::move(timeoutMessage));
  }

 private:
  struct Waiter {
    std::coroutine_handle<> handle;
    std::optional<Result<T>> result;
    Timer timer;
  };
  struct State {
    std::optional<Result<T>> result;
    std::vector<std::shared_ptr<Waiter>> waiters;
  };

  bool finish(Result<T> r) {
    auto state = _state;
    if (state->result) return false;
    state->result.emplace(std::move(r));
    auto waiters = std::move(state->waiters);
    state->waiters.clear();
    std::vector<std::shared_ptr<Waiter>> toResume;
    for (auto& w : waiters) {
      if (w->result) continue;  // already resumed by its time-out
      w->result.emplace(*state->result);
      w->timer.reset();
      toResume.push_back(w);
    }
    for (auto& w : toResume) w->handle.resume();
    return true;
  }

  std::shared_ptr<State> _state;
};

// Awaits a task with a time-out on the given clock. The task goes on running after a
// time-out, its result is dropped; the waiter gets a TimeoutError with the message.
template <typename T>
Task<Result<T>> withTimeout(Task<Result<T>> task, Clock& clock, Millis timeout, std::string timeoutMessage) {
  Completer<T> done;
  auto run = [](Task<Result<T>> t, Completer<T> c) -> Task<> {
    Result<T> r = co_await std::move(t);
    if (r.ok()) c.complete(std::move(r).value());
    else c.fail(r.error());
  };
  auto runner = run(std::move(task), done);
  Result<T> r = co_await done.wait(clock, timeout, std::move(timeoutMessage));
  co_return r;
}
