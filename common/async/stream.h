#pragma once
// Synchronous notification primitives of the one event loop.
//
// BroadcastStream<T>: every listener gets every event, in the order the events were
// added, listeners in the order they subscribed. A listener may cancel its own (or any)
// subscription from inside a delivery; a cancelled listener gets nothing more, not even
// the rest of the event being delivered. An event added from inside a delivery is queued
// and delivered after the current one, so order holds.
//
// A listener that throws loses only its own delivery of that event: the other listeners
// still get it, the events queued meanwhile are still delivered, and the stream keeps
// delivering afterwards. Once the queue is drained, the outermost add() rethrows the
// first exception so that its caller can report it. No event outlives that add().
//
// A listener may destroy the stream itself: the delivery under way ends on the stream's
// state, which the destroyed stream leaves to keep itself until then.
//
// ChangeNotifier: a BroadcastStream without payload; listeners are called in the order
// added, synchronously inside notifyListeners().
//
// Subscription: cancels on destruction. Keep it as long as the listener should live; the
// object that made it is the one that cancels it.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : _cancel(std::exchange(o._cancel, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      cancel();
      _cancel = std::exchange(o._cancel, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto c = std::exchange(_cancel, nullptr)) c();
  }
  bool active() const { return bool(_cancel); }

 private:
  std::function<void()> _cancel;
};

template <typename T>
class BroadcastStream {
 public:
  using Listener = std::function<void(const T&)>;

  BroadcastStream() : _state(std::make_shared<State>()) {}
  BroadcastStream(const BroadcastStream&) = delete;
  BroadcastStream& operator=(const BroadcastStream&) = delete;
  ~BroadcastStream() {
    close();
    if (_state && _state->delivering) {
      State* state = _state.get();
      state->self = std::move(_state);  // released when the delivery ends
    }
  }

  [[nodiscard]] Subscription listen(Listener fn, std::function<void()> onDone = {}) {
    auto entry = std::make_shared<Entry>(Entry{std::move(fn), std::move(onDone), true});
    if (_state->closed) {
      entry->active = false;
      if (entry->onDone) entry->onDone();
      return {};
    }
    _state->entries.push_back(entry);
    std::weak_ptr<State> weak = _state;
    return Subscription([weak, entry] {
      if (!entry->active) return;
      entry->active = false;
      auto s = weak.lock();
      if (!s) return;
      // During a delivery the entry stays in the list, inactive, until that event is
      // delivered: it may be the listener running.
      if (s->delivering) ++s->cancelledMeanwhile;
      else std::erase(s->entries, entry);
    });
  }

  void add(const T& event) { add(T(event)); }
  void add(T&& event) {
    State& state = *_state;
    if (state.closed) return;
    if (state.delivering) {
      state.pending.push_back(std::move(event));
      return;
    }
    T current(std::move(event));
    deliverFrom(state, current);
  }
  // As add, without the copy while no delivery runs: the listeners get the caller's object
  // itself, which must not change until this returns (an event added from inside a
  // delivery is copied into the queue). For events whose copy costs (a video frame).
  void addInPlace(const T& event) {
    State& state = *_state;
    if (state.closed) return;
    if (state.delivering) {
      state.pending.push_back(event);
      return;
    }
    deliverFrom(state, event);
  }

  // Ends the stream: listeners get their onDone and are dropped; further adds are ignored.
  void close() {
    if (!_state || _state->closed) return;
    _state->closed = true;
    auto entries = std::move(_state->entries);
    _state->entries.clear();
    _state->cancelledMeanwhile = 0;
    // During a delivery the entries are kept until that event is delivered (one of them
    // may be the listener running), on the state, which outlives a stream destroyed
    // meanwhile.
    std::shared_ptr<State> delivering = _state->delivering ? _state : nullptr;
    for (auto& e : entries) {
      if (e->active && e->onDone) e->onDone();
      e->active = false;
    }
    if (delivering)
      for (auto& e : entries) delivering->retired.push_back(std::move(e));
  }

  bool closed() const { return _state->closed; }
  bool hasListeners() const { return listenerCount() > 0; }
  size_t listenerCount() const { return _state->entries.size() - _state->cancelledMeanwhile; }

 private:
  struct Entry {
    Listener fn;
    std::function<void()> onDone;
    bool active;
  };
  struct State {
    // In the order subscribed. One delivery at a time (events added meanwhile wait in
    // pending); while it runs, entries are only appended to, or marked inactive (counted
    // in cancelledMeanwhile) and removed once the event is delivered, so the delivery
    // walks the list itself by index, taking no reference per listener.
    std::vector<std::shared_ptr<Entry>> entries;
    size_t cancelledMeanwhile = 0;
    // Entries a close() took out of the list during a delivery, kept until it ends.
    std::vector<std::shared_ptr<Entry>> retired;
    std::deque<T> pending;
    bool delivering = false;
    bool closed = false;
    // Set by a stream destroyed during a delivery, so that the delivery can finish.
    std::shared_ptr<State> self;
  };
  // Delivers `first`, then every event queued meanwhile; rethrows the first failure.
  // The state is not touched once this returns: it may be gone with its stream.
  static void deliverFrom(State& state, const T& first) {
    state.delivering = true;
    std::exception_ptr firstFailure;
    deliver(state, first, firstFailure);
    while (!state.pending.empty()) {
      T next = std::move(state.pending.front());
      state.pending.pop_front();
      deliver(state, next, firstFailure);
    }
    state.delivering = false;
    std::shared_ptr<State> orphaned = std::move(state.self);  // the state goes with this, if its stream went
    if (firstFailure) std::rethrow_exception(firstFailure);
  }
  static void deliver(State& state, const T& event, std::exception_ptr& firstFailure) {
    // The listeners subscribed when the event began; one subscribed meanwhile is appended
    // behind them, a close() empties the list.
    const size_t listeners = state.entries.size();
    for (size_t i = 0; i < listeners && i < state.entries.size(); ++i) {
      Entry& e = *state.entries[i];
      if (!e.active) continue;
      try {
        e.fn(event);
      } catch (...) {
        if (!firstFailure) firstFailure = std::current_exception();
      }
    }
    if (state.cancelledMeanwhile > 0) {
      // Out of the list before they go: their destruction may cancel others, which then
      // wait, counted, for the next event's end.
      auto gone = std::stable_partition(state.entries.begin(), state.entries.end(),
                                        [](const std::shared_ptr<Entry>& e) { return e->active; });
      std::vector<std::shared_ptr<Entry>> cancelled(std::make_move_iterator(gone),
                                                    std::make_move_iterator(state.entries.end()));
      state.entries.erase(gone, state.entries.end());
      state.cancelledMeanwhile = 0;
    }
    if (!state.retired.empty()) {
      auto retired = std::move(state.retired);
      state.retired.clear();
    }
  }

  std::shared_ptr<State> _state;
};

class ChangeNotifier {
 public:
  [[nodiscard]] Subscription addListener(std::function<void()> fn) {
    return _stream.listen([fn = std::move(fn)](const Tick&) { fn(); });
  }
  void notifyListeners() { _stream.add(Tick{}); }
  bool hasListeners() const { return _stream.hasListeners(); }

 private:
  struct Tick {};
  BroadcastStream<Tick> _stream;
};

// A value with change notification; set() notifies only when the value differs.
template <typename T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T initial = {}) : _value(std::move(initial)) {}
  const T& value() const { return _value; }
  void set(T v) {
    if constexpr (requires(const T& a, const T& b) { a == b; }) {
      if (v == _value) return;
    }
    _value = std::move(v);
    notifyListeners();
  }

 private:
  T _value;
};
