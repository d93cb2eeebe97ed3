/*
 * Pins down when observable holders tell their listeners and their changed signal that a value
 * moved. A plain holder compares old and new where the type has equality and otherwise reports
 * every set; selection, computed, notifier and stream holders build their own rules on top of some
 * source. Listeners receive the previous and the next value, and the signal for a change comes
 * after its listeners. Subscriptions and derived holders detach when they go away, so several
 * tests depend on declaration order and scope.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "kelvane/providers/config_providers.h"
#include "kelvane/providers/state_holder.h"

namespace {

// Two fields let a test change b while a selection on a should stay quiet.
struct Record {  // no equality, like the settings records
  int a = 0;
  int b = 0;
};

// Collects each (previous, next) pair a holder reports. The callback captures this, so a Recorder
// must stay where it was constructed: a copy or move would leave the callback writing to the old
// object.
template <typename T>
struct Recorder {
  // Declared before sub so that it is destroyed after it, and the list outlives the subscription
  // that writes to it.
  std::vector<std::pair<T, T>> calls;
  Subscription sub;
  explicit Recorder(Holder<T>& h) {
    sub = h.listen([this](const T& p, const T& n) { calls.emplace_back(p, n); });
  }
};

// Starting from 1, the sets 1, 2, 2, 3 give two changes, 1 to 2 and 2 to 3. The repeated values
// are dropped before listeners or the signal hear of them.
TEST(ValueHolderTest, ComparableValueNotifiesOnlyWhenItDiffers) {
  ValueHolder<int> holder(1);
  QSignalSpy spy(&holder, &StateHolder::changed);
  Recorder<int> rec(holder);
  holder.set(1);
  holder.set(2);
  holder.set(2);
  holder.set(3);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0], std::make_pair(1, 2));
  EXPECT_EQ(rec.calls[1], std::make_pair(2, 3));
  EXPECT_EQ(spy.count(), 2);
}

// Without an == the holder can't tell that the two records match, so it has to report both.
TEST(ValueHolderTest, RecordWithoutEqualityNotifiesOnEverySet) {
  ValueHolder<Record> holder;
  int calls = 0;
  auto sub = holder.listen([&](const Record&, const Record&) { ++calls; });
  holder.set(Record{});
  holder.set(Record{});
  EXPECT_EQ(calls, 2);
}

// The first listener sets 2 while the change to 1 is still being delivered. That inner change
// waits its turn; delivered at once, it would show the second listener 1>2 before 0>1 and break
// the chain of previous and next values.
TEST(ValueHolderTest, ChangeMadeInsideAListenerReachesEveryListenerInOrder) {
  ValueHolder<int> holder(0);
  std::vector<std::string> log;
  auto first = holder.listen([&](const int& p, const int& n) {
    log.push_back("A" + std::to_string(p) + ">" + std::to_string(n));
    if (n == 1) holder.set(2);
  });
  auto second = holder.listen([&](const int& p, const int& n) {
    log.push_back("B" + std::to_string(p) + ">" + std::to_string(n));
  });
  holder.set(1);
  EXPECT_EQ(log, (std::vector<std::string>{"A0>1", "B0>1", "A1>2", "B1>2"}));
  EXPECT_EQ(holder.value(), 2);
}

// The inner set stores 2 straight away and only its notifications wait. So the signal belonging to
// the change to 1 already reads 2, and the second signal reads 2 again.
TEST(ValueHolderTest, SignalOfANestedChangeComesAfterItsListeners) {
  ValueHolder<int> holder(0);
  std::vector<std::string> log;
  auto sub = holder.listen([&](const int&, const int& n) {
    log.push_back("listen" + std::to_string(n));
    if (n == 1) holder.set(2);
  });
  QObject::connect(&holder, &StateHolder::changed, [&] { log.push_back("signal" + std::to_string(holder.value())); });
  holder.set(1);
  // The signal of the first change reads the value as it is by then.
  EXPECT_EQ(log, (std::vector<std::string>{"listen1", "signal2", "listen2", "signal2"}));
}

// The first listener deletes the holder while set() is still on the stack. Delivery has to stop
// there: the second listener isn't called, and set() must not touch members after the callback
// returns. Both subscriptions then end after their holder is gone.
TEST(ValueHolderTest, ListenerMayDestroyTheHolder) {
  auto holder = std::make_unique<ValueHolder<int>>(0);
  int later = 0;
  auto first = holder->listen([&](const int&, const int&) { holder.reset(); });
  auto second = holder->listen([&](const int&, const int&) { ++later; });
  holder->set(1);
  EXPECT_FALSE(holder);
  EXPECT_EQ(later, 0);
}

TEST(ValueHolderTest, CancelledSubscriptionHearsNothingAndSignalFollowsListeners) {
  ValueHolder<int> holder(0);
  bool listenerRan = false;
  bool listenerRanBeforeSignal = false;
  auto sub = holder.listen([&](const int&, const int&) { listenerRan = true; });
  // Copies the flag at the moment the signal fires, which proves the order and not merely that
  // both ran.
  QObject::connect(&holder, &StateHolder::changed, [&] { listenerRanBeforeSignal = listenerRan; });
  holder.set(1);
  EXPECT_TRUE(listenerRanBeforeSignal);
  listenerRan = false;
  sub.cancel();
  holder.set(2);
  EXPECT_FALSE(listenerRan);
}

TEST(SelectionHolderTest, NotifiesOnlyWhenTheSelectedFieldChanges) {
  ValueHolder<Record> source(Record{1, 1});
  // The selection listens to source, so source is declared first and destroyed last.
  SelectionHolder<int> selection(source, [](const Record& r) { return r.a; });
  Recorder<int> rec(selection);
  QSignalSpy spy(&selection, &StateHolder::changed);
  // Of the four sets, only the third changes a, from 1 to 5. The others alter b alone and are
  // filtered out by comparing the selected values.
  source.set(Record{1, 2});  // other field
  source.set(Record{1, 3});
  source.set(Record{5, 3});
  source.set(Record{5, 4});
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0], std::make_pair(1, 5));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(selection.value(), 5);
}

// Unlike a selection, a computed holder passes on each source change without comparing results.
// Setting {1, 2} leaves a * 10 at 10 and is still reported as 10 to 10; {2, 2} then gives 10 to
// 20.
TEST(ComputedHolderTest, RecomputesAndNotifiesOnEverySourceChange) {
  ValueHolder<Record> source(Record{1, 1});
  ComputedHolder<int> computed(source, [](const Record& r) { return r.a * 10; });
  EXPECT_EQ(computed.value(), 10);
  Recorder<int> rec(computed);
  source.set(Record{1, 2});
  source.set(Record{2, 2});
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0], std::make_pair(10, 10));
  EXPECT_EQ(rec.calls[1], std::make_pair(10, 20));
}

// The selection must cancel its subscription when destroyed. Otherwise the set after the block
// would call into an object that no longer exists.
TEST(SelectionHolderTest, DestroyedSelectionStopsListeningToItsSource) {
  ValueHolder<int> source(0);
  {
    SelectionHolder<int> selection(source, [](int v) { return v; });
    EXPECT_TRUE(source.hasListeners());
  }
  EXPECT_FALSE(source.hasListeners());
  source.set(1);  // must not reach the destroyed selection
}

// put() hands values to setState(), so a test can drive the notifier from outside.
class CounterNotifier : public StateNotifier<int> {
 public:
  CounterNotifier() : StateNotifier<int>(0) {}
  void put(int v) { setState(v); }
};

class RecordNotifier : public StateNotifier<Record> {
 public:
  RecordNotifier() : StateNotifier<Record>(Record{}) {}
  void put(Record r) { setState(r); }
};

TEST(NotifierHolderTest, ExposesTheNotifiersStateAndForwardsItsChanges) {
  // The holder takes ownership of the notifier, so the test reaches it through notifier() from
  // here on.
  NotifierHolder<CounterNotifier> holder(std::make_unique<CounterNotifier>());
  Recorder<int> rec(holder);
  holder.notifier().put(4);
  holder.notifier().put(4);  // an equal value is no change
  holder.notifier().put(5);
  EXPECT_EQ(holder.value(), 5);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0], std::make_pair(0, 4));
  EXPECT_EQ(rec.calls[1], std::make_pair(4, 5));
}

TEST(NotifierHolderTest, RecordWithoutEqualityNotifiesOnEverySet) {
  NotifierHolder<RecordNotifier> holder(std::make_unique<RecordNotifier>());
  QSignalSpy spy(&holder, &StateHolder::changed);
  holder.notifier().put(Record{});
  holder.notifier().put(Record{});
  EXPECT_EQ(spy.count(), 2);
}

TEST(ChangeNotifierHolderTest, ForwardsTheServiceNotifierWithPreviousValue) {
  // This notifier stays with the test and the holder is given a reference, so it is declared first
  // to outlive the holder.
  ValueNotifier<int> owned(3);
  ChangeNotifierHolder<int> holder(owned);
  EXPECT_EQ(holder.value(), 3);
  Recorder<int> rec(holder);
  owned.set(7);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0], std::make_pair(3, 7));
  EXPECT_EQ(holder.value(), 7);
}

// ---- stream holder ---------------------------------------------------------------------

struct StreamCase {
  // Used as the test name suffix, so it must be unique in the suite and hold only letters, digits
  // or underscores.
  const char* name;
  // The runner also takes "old N", which emits on the stream before the current one.
  std::vector<std::string> steps;  // "data N", "error", "restart", "follow", "emit N", "close"
  bool loading;
  std::optional<int> value;
  bool error;
};

class StreamHolderTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamHolderTest, KeepsLastValueAndMarksLoadingAfterRestart) {
  const StreamCase& c = GetParam();
  StreamHolder<int> holder;
  // Two streams allow at most two "follow" steps per case. current starts at -1, so the first
  // follow selects index 0; "emit" and "close" need one follow before them, and "old" needs two.
  BroadcastStream<int> streams[2];
  int current = -1;
  for (const std::string& step : c.steps) {
    // rfind with position 0 matches only at the start of the step, and substr(5) skips the five
    // characters of "data " to reach the number.
    if (step.rfind("data ", 0) == 0) holder.addData(std::stoi(step.substr(5)));
    else if (step == "error") holder.addError(makeInternalError("boom"));
    else if (step == "restart") holder.restart();
    else if (step == "follow") holder.follow(streams[++current]);
    else if (step.rfind("emit ", 0) == 0) streams[current].add(std::stoi(step.substr(5)));
    else if (step.rfind("old ", 0) == 0) streams[current - 1].add(std::stoi(step.substr(4)));
    else if (step == "close") streams[current].close();
  }
  const AsyncValue<int>& v = holder.value();
  EXPECT_EQ(v.isLoading(), c.loading);
  EXPECT_EQ(v.value(), c.value);
  EXPECT_EQ(v.hasError(), c.error);
}

// Loading, value and error are independent. After data 1, error, restart, all three are present:
// loading is true, the value is still 1 and the error remains until new data arrives. In
// oldStreamIgnored the 9 is dropped because the holder has moved on to the second stream.
INSTANTIATE_TEST_SUITE_P(
    Rules, StreamHolderTest,
    ::testing::Values(StreamCase{"fresh", {}, true, std::nullopt, false},
                      StreamCase{"firstEvent", {"follow", "emit 1"}, false, 1, false},
                      StreamCase{"restartKeepsValue", {"follow", "emit 1", "follow"}, true, 1, false},
                      StreamCase{"newStreamEvent", {"follow", "emit 1", "follow", "emit 2"}, false, 2, false},
                      StreamCase{"oldStreamIgnored", {"follow", "emit 1", "follow", "old 9"}, true, 1, false},
                      StreamCase{"emptyStreamForever", {"follow", "emit 1", "restart"}, true, 1, false},
                      StreamCase{"endedStreamKeepsValue", {"follow", "emit 1", "close"}, false, 1, false},
                      StreamCase{"errorKeepsValue", {"data 1", "error"}, false, 1, true},
                      StreamCase{"dataClearsError", {"data 1", "error", "data 2"}, false, 2, false},
                      StreamCase{"restartAfterError", {"data 1", "error", "restart"}, true, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The two equal events count as two changes. The first restart turns loading on for a third, and
// the second finds it already on and adds nothing.
TEST(StreamHolderNotifyTest, EveryEventNotifiesAndRestartNotifiesOnceOnly) {
  StreamHolder<int> holder;
  BroadcastStream<int> a;
  int calls = 0;
  auto sub = holder.listen([&](const AsyncValue<int>&, const AsyncValue<int>&) { ++calls; });
  holder.follow(a);  // already loading: nothing to tell
  EXPECT_EQ(calls, 0);
  a.add(1);
  a.add(1);
  EXPECT_EQ(calls, 2);
  holder.restart();
  holder.restart();
  EXPECT_EQ(calls, 3);
}

// ---- typed properties ------------------------------------------------------------------

TEST(TypedPropertyTest, SelectionIsItsOwnTypedPropertyWithItsOwnSignal) {
  ValueHolder<Record> source(Record{0, 0});
  BoolSelection selection(source, [](const Record& r) { return r.a != 0; });
  QSignalSpy spy(&selection, &StateHolder::changed);
  EXPECT_EQ(selection.property("value").typeId(), QMetaType::Bool);
  EXPECT_FALSE(selection.property("value").toBool());
  // Only b changes, so a != 0 is still false and the selection keeps quiet. The next set makes it
  // true and signals once.
  source.set(Record{0, 1});
  EXPECT_EQ(spy.count(), 0);
  source.set(Record{1, 1});
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(selection.property("value").toBool());
  // Qt bindings update through a property's notify signal, so the test checks that the metaobject
  // links value to changed, beyond the signal merely existing.
  const QMetaObject* mo = selection.metaObject();
  QMetaProperty p = mo->property(mo->indexOfProperty("value"));
  ASSERT_TRUE(p.hasNotifySignal());
  EXPECT_EQ(p.notifySignal().name(), QByteArray("changed"));
}

}  // namespace

namespace {
struct NoEquality {
  int v = 0;
};
}  // namespace

// std::vector declares == for any element type, and the error appears only when it is used. The
// check must therefore look at the element, or a holder of such a vector would fail to compile on
// its first comparison.
TEST(HolderComparable, LooksInsideContainersForEquality) {
  static_assert(HolderComparable<std::vector<int>>);
  static_assert(HolderComparable<std::optional<int>>);
  static_assert(!HolderComparable<std::vector<NoEquality>>);
  static_assert(!HolderComparable<std::optional<NoEquality>>);
  ValueHolder<std::vector<NoEquality>> holder;
  int changes = 0;
  auto sub = holder.listen([&](const auto&, const auto&) { ++changes; });
  holder.set({NoEquality{1}});
  holder.set({NoEquality{1}});
  EXPECT_EQ(changes, 2);  // no == on the element: every set notifies
}
