#pragma once
// State holders: how the screens and the services share state.
//
// Words
// -----
//   holder      an object that holds one piece of shared state and tells of its changes:
//               one of the kinds below. The station's holders are named after what they
//               hold with the ending ...Provider (vehiclePositionProvider is the holder
//               of the aircraft's position); "provider" means nothing else here, and a
//               new holder takes the same ending.
//   notifier    a small object that keeps a value or a state and tells of its changes,
//               with no holder's face: ValueNotifier<T> (a value a service owns and
//               sets) and StateNotifier<T> (a state that its own operations set, the
//               classes named ...Notifier). The screens reach a notifier through a
//               holder (ChangeNotifierHolder, NotifierHolder).
//   state       a typed QObject that one screen area binds to (...State, ...Screen):
//               it reads holders and calls services; it is not itself a holder.
//   aircraft    the flying machine the station is paired with: the word of the screens,
//               the docs and the comments.
//   drone       the same machine, in the names of the code that talks to it and stores
//               it (DroneController, DroneManager, the drone records of the database).
//   vehicle     the same machine's state as its telemetry reports it (VehicleStatus,
//               vehicleStatusProvider, VehiclePositionData).
//
// The pattern
// -----------
// All shared state of the application lives in holders owned by ONE StateContainer
// (state_container.h), made at start-up by the entry point and handed by reference to the
// ServiceManager and to the screens. There is no service locator and no global: code
// that needs a holder is given it (or the container) through its constructor.
// Decisions are made in C++; screens only show holder values and call operations.
//
// Every holder is a QObject (StateHolder) with a `changed()` signal, so QML and widgets
// can bind to it, and a typed C++ face (Holder<T>):
//   - value()                     the current value, always readable;
//   - listen(fn(previous, next))  a callback after every change; the returned
//                                 Subscription cancels it (keep it as long as you listen;
//                                 whoever made it cancels it).
// Listeners run synchronously, in the order they listened, then `changed()` is emitted.
// A change made from inside a listener is delivered after the current one, so every
// listener sees the changes in order and each (previous, next) pair is consistent.
//
// Holders expose a generic `value` property (a QVariant); a holder the screens bind to
// directly declares its own typed Q_PROPERTYs in a small non-template subclass
// (see config_providers.h and network_interfaces_provider.h for the model):
//
//   class BoolSelection : public SelectionHolder<bool> {
//     Q_OBJECT
//     Q_PROPERTY(bool value READ value NOTIFY changed)
//    public:
//     using SelectionHolder<bool>::SelectionHolder;
//   };
//
// Kinds
// -----
//   ValueHolder<T>        a plain value; set() notifies when the value differs (by ==
//                         where T has one, else on every set).
//   ComputedHolder<T>     a value computed from another holder; recomputed and notified
//                         on every change of that holder.
//   SelectionHolder<T>    one field of another holder's value; notifies only when that
//                         field changes (T needs ==).
//   StateNotifier<T> +    a small state object whose operations set its state (classes
//   NotifierHolder<N>     named ...Notifier); the holder owns the notifier and exposes
//                         its current state. setState notifies when the value differs
//                         (by ==), or always for records without == (each operation
//                         makes a new record); override updateShouldNotify to change it.
//   ChangeNotifierHolder  forwards a ValueNotifier<T> that a service owns.
//   StreamHolder<T>       the latest event of a stream as an AsyncValue<T> (loading,
//                         data or error); loading until the first event; when it is
//                         pointed at another stream (restart) it keeps its previous
//                         value and error readable, marked loading, until the new
//                         stream's first event.
//
// Extending
// ---------
// A new holder is one of the kinds above, owned by the container (made on first use when
// it needs services that exist only after start-up) and given its inputs by reference:
// other holders, services, the UserReporter, the Clock. It cancels every subscription
// and timer it made when it is destroyed (members do this by RAII).
//
// Work that outlives its owner
// ----------------------------
// A coroutine suspended at a co_await, a callback a timer or a stream runs later, or an
// object handed to another service may run after its owner is gone. One rule, for the
// holders and for the services below them: such work tests that its owner still lives
// before it touches the owner again (after every co_await), and stops when it does not.
//   - a QObject owner: the work keeps a QPointer to it (null once the QObject is
//     destroyed);
//   - any other owner: the owner holds a Lifetime member (common/async/lifetime.h) and
//     gives the work its token (aliveToken() of a StateNotifier); the token expires when
//     the owner is destroyed, or earlier when its dispose calls Lifetime::end().
//
// Everything runs on the one event loop; nothing here is thread-safe.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <QObject>
#include <QVariant>

#include "common/async/lifetime.h"
#include "common/async/stream.h"
#include "common/errors/error_types.h"

// The QObject face of every holder.
class StateHolder : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariant value READ variantValue NOTIFY changed)

 public:
  explicit StateHolder(QObject* parent = nullptr) : QObject(parent) {}
  ~StateHolder() override;

  // The value as a QVariant (empty for values that cannot be copied into one).
  virtual QVariant variantValue() const = 0;

 signals:
  // After every change, once the C++ listeners have run.
  void changed();
};

// Values that holders can compare to tell a change from a repeat.
#ifndef Q_MOC_RUN
// std::vector and std::optional declare == for any element, so look inside them.
template <typename T>
struct HolderEquality : std::bool_constant<requires(const T& a, const T& b) { bool(a == b); }> {};
template <typename T, typename A>
struct HolderEquality<std::vector<T, A>> : HolderEquality<T> {};
template <typename T>
struct HolderEquality<std::optional<T>> : HolderEquality<T> {};
template <typename T>
concept HolderComparable = HolderEquality<T>::value;
#endif

// The typed face: value() and listen((previous, next)).
template <typename T>
class Holder : public StateHolder {
 public:
  using ValueType = T;
  using Listener = std::function<void(const T& previous, const T& next)>;

  explicit Holder(QObject* parent = nullptr) : StateHolder(parent) {}
  ~Holder() override { _delivery->gone = true; }

  virtual const T& value() const = 0;

  [[nodiscard]] Subscription listen(Listener fn) {
    Subscription inner = _changes.listen([fn = std::move(fn)](const Change& c) { fn(c.previous, c.next); });
    if (!_watched) return inner;
    const bool first = !_watchedNow;
    _watchedNow = true;
    if (first) _watched(true);
    // The last listener gone tells the holder, unless the holder went first.
    auto shared = std::make_shared<Subscription>(std::move(inner));
    return Subscription([shared, delivery = _delivery, self = this] {
      shared->cancel();
      if (delivery->gone || !self->_watched || !self->_watchedNow || self->hasListeners()) return;
      self->_watchedNow = false;
      self->_watched(false);
    });
  }
  bool hasListeners() const { return _changes.hasListeners(); }

  QVariant variantValue() const override {
    if constexpr (std::is_copy_constructible_v<T>) return QVariant::fromValue(value());
    else return {};
  }

 protected:
  // For a holder whose work costs while nobody reads it (a sampling timer): called with
  // true when its first listener comes and with false when its last one goes. Set in the
  // holder's constructor; a holder that sets it clears it (setWatchedHook({})) at the
  // start of its destructor, before the members the hook touches go.
  void setWatchedHook(std::function<void(bool watched)> hook) {
    _watched = std::move(hook);
    _watchedNow = _watched && hasListeners();
  }

  // Tells the listeners, then the changed() signal, that the value went from previous to
  // next. Call it after the new value is in place.
  // A change published from inside a delivery waits for the current one, signal
  // included; a listener may destroy the holder.
  void publish(const T& previous, const T& next) {
    auto delivery = _delivery;
    delivery->pending.push_back(Change{previous, next});
    if (delivery->delivering) return;
    delivery->delivering = true;
    while (!delivery->pending.empty() && !delivery->gone) {
      Change change = std::move(delivery->pending.front());
      delivery->pending.pop_front();
      _changes.add(change);
      if (delivery->gone) break;
      Q_EMIT this->changed();
    }
    delivery->delivering = false;
  }

 private:
  struct Change {
    T previous;
    T next;
  };
  struct Delivery {
    std::deque<Change> pending;
    bool delivering = false;
    bool gone = false;
  };
  BroadcastStream<Change> _changes;
  std::shared_ptr<Delivery> _delivery = std::make_shared<Delivery>();
  std::function<void(bool)> _watched;
  bool _watchedNow = false;
};

template <typename T>
class ValueHolder : public Holder<T> {
 public:
  explicit ValueHolder(T initial = T{}, QObject* parent = nullptr) : Holder<T>(parent), _value(std::move(initial)) {}

  const T& value() const override { return _value; }

  // Replaces the value; notifies when it differs (by == where T has one, else always).
  void set(T next) {
    if constexpr (HolderComparable<T>) {
      if (next == _value) return;
    }
    T previous = std::exchange(_value, std::move(next));
    this->publish(previous, _value);
  }

 private:
  T _value;
};

// A value computed from another holder's value, recomputed (and notified) whenever that
// holder changes. The source must outlive this holder or be destroyed with it; the
// subscription is cancelled when this holder goes.
template <typename T>
class ComputedHolder : public Holder<T> {
 public:
  template <typename S, typename F>
  ComputedHolder(Holder<S>& source, F compute, QObject* parent = nullptr)
      : Holder<T>(parent), _value(compute(source.value())) {
    _subscription = source.listen([this, compute](const S&, const S& next) {
      T previous = std::exchange(_value, compute(next));
      this->publish(previous, _value);
    });
  }

  const T& value() const override { return _value; }

 private:
  T _value;
  Subscription _subscription;
};

// One field of another holder's value; notifies only when that field changes.
template <typename T>
class SelectionHolder : public Holder<T> {
  static_assert(HolderComparable<T>, "a selection needs == on the selected field");

 public:
  template <typename S, typename F>
  SelectionHolder(Holder<S>& source, F select, QObject* parent = nullptr)
      : Holder<T>(parent), _value(select(source.value())) {
    _subscription = source.listen([this, select](const S&, const S& next) {
      T selected = select(next);
      if (selected == _value) return;
      T previous = std::exchange(_value, std::move(selected));
      this->publish(previous, _value);
    });
  }

  const T& value() const override { return _value; }

 private:
  T _value;
  Subscription _subscription;
};

// A small state object: its operations (in subclasses) replace the state through
// setState. Plain C++; a NotifierHolder makes it a holder of the container.
template <typename T>
class StateNotifier {
 public:
  using StateType = T;
  using Listener = std::function<void(const T& previous, const T& next)>;

  explicit StateNotifier(T initial) : _state(std::move(initial)) {}
  virtual ~StateNotifier() = default;
  StateNotifier(const StateNotifier&) = delete;
  StateNotifier& operator=(const StateNotifier&) = delete;

  const T& state() const { return _state; }

  [[nodiscard]] Subscription listen(Listener fn) {
    return _changes.listen([fn = std::move(fn)](const Change& c) { fn(c.previous, c.next); });
  }

 protected:
  // The state becomes the given value; the listeners are told when updateShouldNotify
  // says so.
  void setState(T next) {
    T previous = std::exchange(_state, std::move(next));
    if (updateShouldNotify(previous, _state)) _changes.add(Change{previous, _state});
  }

  // Default: a value with == notifies when it differs; a record without one (the
  // settings records) is a new record at every set and always notifies.
  virtual bool updateShouldNotify(const T& previous, const T& next) const {
    if constexpr (HolderComparable<T>) return !(previous == next);
    else return true;
  }

  // Expires when the notifier is destroyed (the owner-alive rule at the top).
  Lifetime::Token aliveToken() const { return _life.token(); }

 private:
  struct Change {
    T previous;
    T next;
  };
  T _state;
  BroadcastStream<Change> _changes;
  Lifetime _life;
};

// Owns a notifier and exposes its state as the holder's value.
template <typename N>
class NotifierHolder : public Holder<typename N::StateType> {
 public:
  using T = typename N::StateType;

  explicit NotifierHolder(std::unique_ptr<N> notifier, QObject* parent = nullptr)
      : Holder<T>(parent), _notifier(std::move(notifier)) {
    _subscription = _notifier->listen([this](const T& previous, const T& next) { this->publish(previous, next); });
  }

  N& notifier() { return *_notifier; }
  const N& notifier() const { return *_notifier; }
  const T& value() const override { return _notifier->state(); }

 private:
  std::unique_ptr<N> _notifier;
  Subscription _subscription;  // declared after the notifier: cancelled first
};

// Forwards a ValueNotifier that a service owns (e.g. the active aircraft). The holder
// keeps a copy of the last value it was told of, so it never reads the notifier after the
// service released it; the service must not notify after this holder is gone (the
// subscription is cancelled with the holder, so it cannot).
template <typename T>
class ChangeNotifierHolder : public Holder<T> {
 public:
  explicit ChangeNotifierHolder(ValueNotifier<T>& notifier, QObject* parent = nullptr)
      : Holder<T>(parent), _last(notifier.value()) {
    ValueNotifier<T>* source = &notifier;
    _subscription = notifier.addListener([this, source] {
      T previous = std::exchange(_last, source->value());
      this->publish(previous, _last);
    });
  }

  const T& value() const override { return _last; }

 private:
  T _last;
  Subscription _subscription;
};

// The value of an asynchronous source: loading, data or error. A loading or error state
// may still carry the previous value (and a loading state the previous error), so a
// restarted source keeps showing what it had.
template <typename T>
class AsyncValue {
 public:
  AsyncValue() = default;  // loading, nothing yet

  static AsyncValue loading() { return AsyncValue(); }
  static AsyncValue data(T value) {
    AsyncValue a;
    a._value.emplace(std::move(value));
    a._loading = false;
    return a;
  }
  static AsyncValue failure(ErrorPtr error) {
    AsyncValue a;
    a._error = std::move(error);
    a._loading = false;
    return a;
  }

  bool isLoading() const { return _loading; }
  bool hasValue() const { return _value.has_value(); }
  bool hasError() const { return bool(_error); }
  // Data: not loading and no error (a value is then present).
  bool isData() const { return !_loading && !_error && _value.has_value(); }

  const std::optional<T>& value() const { return _value; }
  const T* valueOrNull() const { return _value ? &*_value : nullptr; }
  const ErrorPtr& error() const { return _error; }

  // The same value and error, marked loading.
  AsyncValue asLoading() const {
    AsyncValue a = *this;
    a._loading = true;
    return a;
  }
  // The error, keeping the previous value readable.
  AsyncValue withError(ErrorPtr error) const {
    AsyncValue a = *this;
    a._error = std::move(error);
    a._loading = false;
    return a;
  }

 private:
  std::optional<T> _value;
  ErrorPtr _error;
  bool _loading = true;
};

// The latest event of a stream. Either follow() a BroadcastStream, or feed it from the
// holder's own producer with addData / addError. Every event notifies, equal or not.
template <typename T>
class StreamHolder : public Holder<AsyncValue<T>> {
 public:
  explicit StreamHolder(QObject* parent = nullptr) : Holder<AsyncValue<T>>(parent) {}

  const AsyncValue<T>& value() const override { return _state; }

  // Follows the given stream from now on (the previous one is left). Until its first
  // event the previous value stays readable, marked loading. When the stream ends the
  // last value simply stays.
  void follow(BroadcastStream<T>& stream) {
    restart();
    _subscription = stream.listen([this](const T& event) { addData(event); });
  }
  // Follows nothing (the empty stream of a source that went away): the previous value
  // stays readable, marked loading, for good.
  void restart() {
    _subscription.cancel();
    if (_state.isLoading()) return;
    set(_state.asLoading());
  }

  // Follows nothing and forgets what it had: loading, nothing yet. For a source that is
  // another aircraft's or none, where the previous value would be read as the new one's.
  void clear() {
    _subscription.cancel();
    if (_state.isLoading() && !_state.hasValue() && !_state.hasError()) return;
    set(AsyncValue<T>());
  }

  void addData(T event) { set(AsyncValue<T>::data(std::move(event))); }
  void addError(ErrorPtr error) { set(_state.withError(std::move(error))); }

 protected:
  void stopFollowing() { _subscription.cancel(); }

 private:
  void set(AsyncValue<T> next) {
    AsyncValue<T> previous = std::exchange(_state, std::move(next));
    this->publish(previous, _state);
  }

  AsyncValue<T> _state;
  Subscription _subscription;
};
