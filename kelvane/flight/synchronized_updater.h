#pragma once
// SynchronizedUpdater<S>: hands the states of a stream, one at a time, to an ordered list
// of asynchronous handlers, each called with (the last processed state or none, the
// current state) and awaited before the next runs. A state that arrives while the
// handlers of another run is dropped, not queued: the next state processed carries the
// newest data, and "previous" is the last state processed, not the last one received.
//
// A handler that throws is logged ("Error in handler for <what>") and the next handler
// runs. The updater may be destroyed while handlers run: the run then ends without
// touching it.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "kelvane/drone_controller/async_broadcast.h"
#include "common/logger/logger.h"

template <typename S>
class SynchronizedUpdater {
 public:
  using Handler = std::function<Task<>(std::optional<S> previous, S current)>;

  explicit SynchronizedUpdater(AsyncBroadcast<S>& stream) {
    _streamSub = stream.listen([this](const S& state) { (void)onNewState(state); });
  }
  ~SynchronizedUpdater() { dispose(); }
  SynchronizedUpdater(const SynchronizedUpdater&) = delete;
  SynchronizedUpdater& operator=(const SynchronizedUpdater&) = delete;

  void addHandler(Handler handler) { _handlers.push_back(std::move(handler)); }

  // True when the handlers ran for the state, false when it was dropped.
  Task<bool> onNewState(S state) {
    if (_isBusy || _disposed) co_return false;
    _isBusy = true;
    Lifetime::Token life = _life.token();
    std::vector<Handler> handlers = _handlers;  // handlers added meanwhile wait for the next state
    std::optional<S> previous = _lastState;
    for (auto& handler : handlers) {
      try {
        co_await handler(previous, state.copy());
      } catch (const std::exception& e) {
        logError(std::string("Error in handler for ") + e.what());
      } catch (...) {
        logError("Error in handler for unknown exception");
      }
      if (life.expired()) co_return false;
    }
    _lastState = std::move(state);
    _isBusy = false;
    co_return true;
  }

  bool isBusy() const { return _isBusy; }
  const std::optional<S>& lastState() const { return _lastState; }

  void dispose() {
    if (_disposed) return;
    _disposed = true;
    _streamSub.cancel();
    _handlers.clear();
    _life.end();
  }

 private:
  std::vector<Handler> _handlers;
  bool _isBusy = false;
  bool _disposed = false;
  std::optional<S> _lastState;
  Subscription _streamSub;
  Lifetime _life;
};
