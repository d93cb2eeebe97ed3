#pragma once
// AsyncBroadcast<T>: a broadcast stream whose events reach the listeners in a later turn
// of the event loop, never inside add(). Events added in one turn are delivered together,
// in the order added, to the listeners present at delivery time. Ending the stream:
//  - finish(): ends it after the events already added have been delivered;
//  - close():  ends it at once; events not yet delivered are dropped.
// Either way every listener gets its onDone once.
//
// Delivery is posted to a QObject context (the owner's; a QCoreApplication must exist). When the context or the
// broadcast is destroyed first, pending deliveries are dropped. Listeners may cancel
// their own subscription, add further events (delivered in a later turn) or destroy the
// broadcast's owner from inside a delivery.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "common/async/stream.h"

// The owner's delivery context. An owner may be destroyed from inside one of the
// context's own deliveries, so the context is released with deleteLater() and never dies
// inside its own event. Deliveries still queued then find their broadcast gone and do
// nothing.
struct DeleteLaterDeleter {
  void operator()(QObject* object) const { object->deleteLater(); }
};
using DeliveryContext = std::unique_ptr<QObject, DeleteLaterDeleter>;
inline DeliveryContext makeDeliveryContext() { return DeliveryContext(new QObject()); }

template <typename T>
class AsyncBroadcast {
 public:
  explicit AsyncBroadcast(QObject* context) : _state(std::make_shared<State>()) { _state->context = context; }
  AsyncBroadcast(const AsyncBroadcast&) = delete;
  AsyncBroadcast& operator=(const AsyncBroadcast&) = delete;
  ~AsyncBroadcast() { close(); }

  [[nodiscard]] Subscription listen(typename BroadcastStream<T>::Listener fn, std::function<void()> onDone = {}) {
    return _state->stream.listen(std::move(fn), std::move(onDone));
  }

  void add(T event) {
    if (_state->ending || _state->stream.closed()) return;
    _state->pending.push_back(std::move(event));
    schedule();
  }

  // Ends the stream once the events added so far have been delivered.
  void finish() {
    if (_state->ending || _state->stream.closed()) return;
    _state->ending = true;
    schedule();
  }

  // Ends the stream now, dropping undelivered events.
  void close() {
    _state->pending.clear();
    _state->ending = true;
    _state->stream.close();
  }

  bool closed() const { return _state->stream.closed(); }
  bool hasListeners() const { return _state->stream.hasListeners(); }
  size_t listenerCount() const { return _state->stream.listenerCount(); }

 private:
  struct State {
    BroadcastStream<T> stream;
    std::vector<T> pending;
    // The storage of an earlier turn's batch, empty, for the next batch: a turn allocates
    // nothing for its events once the batches have reached their size.
    std::vector<T> spare;
    QPointer<QObject> context;
    bool scheduled = false;
    bool ending = false;
  };

  void schedule() {
    if (_state->scheduled || !_state->context) return;
    _state->scheduled = true;
    std::weak_ptr<State> weak = _state;
    QMetaObject::invokeMethod(
        _state->context.data(), [weak] { deliver(weak); }, Qt::QueuedConnection);
  }

  static void deliver(const std::weak_ptr<State>& weak) {
    auto state = weak.lock();
    if (!state) return;
    state->scheduled = false;
    // Only what was added before this turn; later adds are scheduled anew. Each event is
    // handed over, not copied: the batch is not read again.
    std::vector<T> batch = std::move(state->spare);
    batch.swap(state->pending);
    for (auto& event : batch) {
      if (state->stream.closed()) return;
      state->stream.add(std::move(event));
    }
    batch.clear();
    if (state->spare.capacity() == 0) state->spare = std::move(batch);
    if (state->ending && state->pending.empty()) state->stream.close();
  }

  std::shared_ptr<State> _state;
};
