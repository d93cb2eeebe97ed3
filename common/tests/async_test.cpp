/*
 * Checks the order and lifetime rules of streams, value notifiers, completers, time-outs and
 * lifetimes, with a fake clock for the timed waits. Calls take effect before they return: add()
 * has run the listeners, and complete() or advance() has resumed the waiters, so the tests act and
 * then read their logs straight afterwards. Listeners and coroutines write to local vectors and
 * counters by reference or pointer, so those locals are declared before the subscriptions and
 * tasks that use them and are destroyed after them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "common/async/completer.h"
#include "common/async/lifetime.h"
#include "common/async/stream.h"
#include "testkit/src/fake_clock.h"

TEST(BroadcastStream, DeliversInOrderAndAllowsCancelInsideDelivery) {
  BroadcastStream<int> stream;
  std::vector<std::string> seen;
  Subscription a, b;
  a = stream.listen([&](const int& v) {
    seen.push_back("a" + std::to_string(v));
    if (v == 1) stream.add(2);  // queued behind the current event
  });
  b = stream.listen([&](const int& v) {
    seen.push_back("b" + std::to_string(v));
    // Cancels from within its own callback: b has heard 1 by then, and misses the 2 that a queued
    // before b's turn.
    b.cancel();
  });
  stream.add(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "a2"}));
}

TEST(BroadcastStream, InPlaceEventIsTheCallersAndOneAddedInsideADeliveryIsCopied) {
  BroadcastStream<std::vector<int>> stream;
  std::vector<int> frame{1};
  std::vector<const std::vector<int>*> addresses;
  std::vector<std::vector<int>> seen;
  Subscription a = stream.listen([&](const std::vector<int>& v) {
    addresses.push_back(&v);
    seen.push_back(v);
    if (v == std::vector<int>{1}) {
      std::vector<int> next{2};
      stream.addInPlace(next);  // queued: it outlives `next`
      // Overwriting the local shows that the stream holds its own copy: the second event is still
      // seen as {2}, not {3}.
      next = {3};
    }
  });
  stream.addInPlace(frame);
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{{1}, {2}}));
  // Only the first address is compared. The second one pointed at the stream's copy, which need
  // not exist any more, so it must not be dereferenced here.
  EXPECT_EQ(addresses.at(0), &frame);
}

TEST(BroadcastStream, CloseCallsOnDoneAndStopsDelivery) {
  BroadcastStream<int> stream;
  int done = 0, got = 0;
  auto s = stream.listen([&](const int&) { ++got; }, [&] { ++done; });
  stream.close();
  // Adding to a closed stream is allowed and reaches nobody, so got stays 0.
  stream.add(5);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(got, 0);
}

TEST(Completer, CompletesOnceAndResumesWaiter) {
  Completer<int> c;
  std::optional<Result<int>> got;
  // Captures nothing and takes all it needs as parameters: these are copied into the coroutine
  // frame, while captures would stay in the closure object and be lost if that went before the
  // coroutine resumed.
  auto waiter = [](Completer<int> c, std::optional<Result<int>>* out) -> Task<> {
    out->emplace(co_await c.wait());
  };
  auto t = waiter(c, &got);
  EXPECT_FALSE(got);
  // The waiter holds a copy of c, so this works only because copies share one state. The waiter
  // runs on inside complete(), which is why got can be read below.
  EXPECT_TRUE(c.complete(7));
  // The first outcome stands: a later one is refused with false and leaves the value 7 in place.
  EXPECT_FALSE(c.fail(makeInternalError("late")));
  ASSERT_TRUE(got);
  ASSERT_TRUE(got->ok());
  EXPECT_EQ(got->value(), 7);
}

TEST(Completer, TimesOutOnFakeClock) {
  FakeClock clock;
  Completer<int> c;
  std::optional<Result<int>> got;
  auto waiter = [](Completer<int> c, FakeClock* clock, std::optional<Result<int>>* out) -> Task<> {
    out->emplace(co_await c.wait(*clock, Millis(100), "Request timeout"));
  };
  auto t = waiter(c, &clock, &got);
  // Tests both sides of the limit: nothing at 99 ms, the time-out at exactly 100 ms.
  clock.advance(Millis(99));
  EXPECT_FALSE(got);
  clock.advance(Millis(1));
  ASSERT_TRUE(got);
  ASSERT_FALSE(got->ok());
  EXPECT_TRUE(isTimeoutError(got->error()));
  EXPECT_EQ(got->error()->format(), "Timeout error. Request timeout");
  EXPECT_TRUE(c.complete(1));  // the completer itself stays open after a waiter's time-out
}

TEST(BroadcastStream, CancellingAnotherListenerInsideADeliveryStopsItAtOnce) {
  BroadcastStream<int> stream;
  std::vector<std::string> seen;
  Subscription a, c;
  a = stream.listen([&](const int& v) {
    seen.push_back("a" + std::to_string(v));
    // Runs once more on event 2, when c is already cancelled; the repeated cancel must leave the
    // count at 1.
    c.cancel();
  });
  c = stream.listen([&](const int& v) { seen.push_back("c" + std::to_string(v)); });
  stream.add(1);
  stream.add(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(stream.listenerCount(), 1u);
}

// A cancellation inside a delivery counts at once; the cancelled listener, and what it
// holds, goes once the event is delivered, and so does one that its going cancels.
TEST(BroadcastStream, CancelledInsideADeliveryCountsAtOnceAndGoesAfterTheEvent) {
  // Cancels the given subscription when destroyed. Held by a listener's closure, it shows when
  // that closure is really released.
  struct CancelsWhenGone {
    explicit CancelsWhenGone(Subscription& s) : s(s) {}
    ~CancelsWhenGone() { s.cancel(); }
    Subscription& s;
  };
  BroadcastStream<int> stream;
  std::vector<std::string> seen;
  std::vector<size_t> counts;
  Subscription a, b, c;
  auto held = std::make_shared<int>(0);
  // Taken before held is moved into b's closure, which then is the only owner, so expiry of this
  // pointer means the closure was destroyed.
  std::weak_ptr<int> heldByB = held;
  a = stream.listen([&](const int& v) {
    seen.push_back("a" + std::to_string(v));
    if (v == 1) b.cancel();
    counts.push_back(stream.listenerCount());
  });
  b = stream.listen([held = std::move(held), goes = std::make_shared<CancelsWhenGone>(c)](const int&) {});
  c = stream.listen([&](const int& v) { seen.push_back("c" + std::to_string(v)); });
  // Event 1: a cancels b, leaving a and c, so the count is 2. c still hears the event, as b's
  // closure is released only afterwards; that release cancels c, so event 2 finds a count of 1.
  stream.add(1);
  EXPECT_TRUE(heldByB.expired());
  EXPECT_EQ(stream.listenerCount(), 1u);  // c went with b
  stream.add(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "c1", "a2"}));
  EXPECT_EQ(counts, (std::vector<size_t>{2u, 1u}));
  EXPECT_TRUE(stream.hasListeners());
}

TEST(BroadcastStream, ListenerAddedInsideADeliveryGetsOnlyLaterEvents) {
  BroadcastStream<int> stream;
  std::vector<std::string> seen;
  Subscription late;
  Subscription a = stream.listen([&](const int& v) {
    seen.push_back("a" + std::to_string(v));
    // The check keeps event 2 from registering a second listener, since late is active from event
    // 1 on.
    if (!late.active()) late = stream.listen([&](const int& w) { seen.push_back("late" + std::to_string(w)); });
  });
  stream.add(1);
  stream.add(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2", "late2"}));
}

TEST(BroadcastStream, StreamDestroyedInsideADelivery) {
  auto stream = std::make_unique<BroadcastStream<int>>();
  std::vector<std::string> seen;
  int done = 0;
  Subscription a = stream->listen([&](const int& v) {
    seen.push_back("a" + std::to_string(v));
    // Destroys the stream while its add() is still running. b, next in turn, misses the event and
    // gets its onDone instead.
    stream.reset();
  });
  Subscription b = stream->listen([&](const int& v) { seen.push_back("b" + std::to_string(v)); }, [&] { ++done; });
  stream->add(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"a1"}));
  EXPECT_EQ(done, 1);
  a.cancel();  // cancelling after the stream is gone is harmless
  b.cancel();
}

// The delivery under way finishes on the destroyed stream's state: an event queued
// before the end reaches nobody, and the listener's exception still reaches the adder.
TEST(BroadcastStream, StreamDestroyedByAThrowingListenerWithAnEventQueued) {
  auto stream = std::make_unique<BroadcastStream<std::string>>();
  std::vector<std::string> seen;
  Subscription a = stream->listen([&](const std::string& v) {
    seen.push_back(v);
    stream->add(std::string(64, 'q'));  // queued behind the one being delivered
    stream.reset();
    throw std::runtime_error("gone");
  });
  // The temporary lives until the end of the full expression, so the event delivered in place
  // stays valid even though the stream goes midway.
  EXPECT_THROW(stream->addInPlace(std::string("first")), std::runtime_error);
  EXPECT_EQ(seen, (std::vector<std::string>{"first"}));
  EXPECT_EQ(stream, nullptr);
}

TEST(BroadcastStream, ListenAfterCloseEndsAtOnce) {
  BroadcastStream<int> stream;
  stream.close();
  int done = 0;
  // onDone runs inside listen() itself, so done must be declared before this call.
  Subscription s = stream.listen([](const int&) {}, [&] { ++done; });
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(s.active());
}

// A listener that throws costs only its own delivery of that event: the other listeners
// still get it, later events are delivered as before, and the stream keeps no event
// once add() has returned (nothing is left queued behind the exception).
TEST(BroadcastStream, ThrowingListenerDoesNotSilenceTheStream) {
  // Shared pointers as events let a weak pointer tell whether the stream still holds one after
  // add() has returned.
  BroadcastStream<std::shared_ptr<int>> stream;
  std::vector<std::string> seen;
  Subscription a = stream.listen([&](const std::shared_ptr<int>& v) {
    seen.push_back("a" + std::to_string(*v));
    if (*v == 1) {
      stream.add(std::make_shared<int>(2));  // queued behind the throwing delivery
      throw std::runtime_error("listener failed");
    }
  });
  Subscription b = stream.listen([&](const std::shared_ptr<int>& v) { seen.push_back("b" + std::to_string(*v)); });

  auto first = std::make_shared<int>(1);
  std::weak_ptr<int> firstKept = first;
  // The exception comes out only after the queue is drained: a1 throws, b1 follows, then the
  // queued 2 gives a2 and b2, and all four are in the log by the time add() throws.
  EXPECT_THROW(stream.add(std::move(first)), std::runtime_error);  // the caller still learns of it
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
  EXPECT_TRUE(firstKept.expired());

  for (int i = 3; i <= 5; ++i) {
    auto event = std::make_shared<int>(i);
    std::weak_ptr<int> kept = event;
    stream.add(std::move(event));
    EXPECT_TRUE(kept.expired()) << i;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3", "b3", "a4", "b4", "a5", "b5"}));
}

// Every delivery that throws is isolated; the first exception is the one reported.
TEST(BroadcastStream, ListenerThrowingOnEveryEventStillLetsTheOthersHearAll) {
  BroadcastStream<int> stream;
  std::vector<int> heard;
  Subscription bad = stream.listen([](const int& v) { throw std::runtime_error("bad " + std::to_string(v)); });
  Subscription good = stream.listen([&](const int& v) {
    heard.push_back(v);
    if (v == 1) stream.add(2);
  });
  // Two deliveries throw within this one call, for 1 and for the queued 2, so the message tells
  // which exception was kept.
  try {
    stream.add(1);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "bad 1");
  }
  EXPECT_THROW(stream.add(3), std::runtime_error);
  EXPECT_EQ(heard, (std::vector<int>{1, 2, 3}));
  bad.cancel();
  // With the throwing listener cancelled add() returns normally; an exception here would fail the
  // test.
  stream.add(4);
  EXPECT_EQ(heard, (std::vector<int>{1, 2, 3, 4}));
}

TEST(ValueNotifier, NotifiesOnlyOnChange) {
  ValueNotifier<int> v(1);
  int calls = 0;
  auto sub = v.addListener([&] { ++calls; });
  // Starting from 1, set(1) changes nothing, the first set(2) notifies and the second does not,
  // which makes one call.
  v.set(1);
  v.set(2);
  v.set(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(v.value(), 2);
}

namespace {

// Logs the outcome as "first=3" for a value or "first:" and the error text for a failure. The
// completer and the name are taken by value because the coroutine may still need them after the
// caller's arguments are gone; the log is a pointer and must outlive the task.
Task<> waitInto(Completer<int> c, std::vector<std::string>* log, std::string name) {
  Result<int> r = co_await c.wait();
  log->push_back(name + (r.ok() ? "=" + std::to_string(r.value()) : ":" + r.error()->format()));
}

Task<> waitWithTimeoutInto(Completer<int> c, FakeClock* clock, Millis timeout, std::vector<std::string>* log,
                           std::string name) {
  // A time-out comes back as a failed Result, not as an exception, so it is logged the same way as
  // any other failure.
  Result<int> r = co_await c.wait(*clock, timeout, "Request timeout");
  log->push_back(name + (r.ok() ? "=" + std::to_string(r.value()) : ":" + r.error()->format()));
}

}  // namespace

TEST(Completer, WaitersResumeInOrderAndATimedOutOneOnlyOnce) {
  FakeClock clock;
  Completer<int> c;
  std::vector<std::string> log;
  auto t1 = waitInto(c, &log, "first");
  auto t2 = waitWithTimeoutInto(c, &clock, Millis(50), &log, "short");
  auto t3 = waitWithTimeoutInto(c, &clock, Millis(500), &log, "long");
  clock.advance(Millis(50));
  EXPECT_EQ(log, (std::vector<std::string>{"short:Timeout error. Request timeout"}));
  // Resumes the remaining waiters in the order they began to wait. "short" has had its time-out at
  // 50 ms and must not be resumed again.
  EXPECT_TRUE(c.complete(3));
  EXPECT_EQ(log, (std::vector<std::string>{"short:Timeout error. Request timeout", "first=3", "long=3"}));
  EXPECT_EQ(clock.pendingTimers(), 0u);  // the long wait's timer went with its completion
  // Goes well past the 500 ms limit of "long": a timer left behind would show up as a fourth
  // entry.
  clock.advance(Millis(1000));
  EXPECT_EQ(log.size(), 3u);
  EXPECT_TRUE(t1.isReady() && t2.isReady() && t3.isReady());
}

TEST(Completer, FailureReachesWaitersAndLateWaitersGetTheOutcomeAtOnce) {
  Completer<int> c;
  std::vector<std::string> log;
  auto t1 = waitInto(c, &log, "before");
  EXPECT_TRUE(c.fail(makeInternalError("link closed")));
  EXPECT_FALSE(c.complete(1));
  // The outcome is already there, so this wait ends during the call and no further step is needed
  // before reading the log.
  auto t2 = waitInto(c, &log, "after");
  EXPECT_EQ(log, (std::vector<std::string>{"before:Internal error. link closed", "after:Internal error. link closed"}));
}

TEST(Completer, WaiterThatCompletesAnotherCompleterWhileResumed) {
  Completer<int> first;
  Completer<int> second;
  std::vector<std::string> log;
  auto relay = [](Completer<int> in, Completer<int> out) -> Task<> {
    Result<int> r = co_await in.wait();
    out.complete(r.value() + 1);
  };
  auto t1 = relay(first, second);
  auto t2 = waitInto(second, &log, "second");
  // The resumptions nest: first gives 1 to the relay, which completes second with 1 + 1 = 2, and
  // that resumes the logging waiter, all before this call returns.
  first.complete(1);
  EXPECT_EQ(log, (std::vector<std::string>{"second=2"}));
}

namespace {

// Turns a completer's wait into a task, the form in which withTimeout() is given its work here.
Task<Result<int>> valueAfter(Completer<int> c) { co_return co_await c.wait(); }

// The 100 ms run from the call of this coroutine, as it starts at once and goes on to its first
// suspension.
Task<> timedInto(Task<Result<int>> task, FakeClock* clock, std::vector<std::string>* log) {
  Result<int> r = co_await withTimeout(std::move(task), *clock, Millis(100), "Slow");
  log->push_back(r.ok() ? "=" + std::to_string(r.value()) : r.error()->format());
}

}  // namespace

TEST(WithTimeout, ValueInTimeAndTimeoutWhenLate) {
  FakeClock clock;
  std::vector<std::string> log;
  Completer<int> fast, slow;
  auto a = timedInto(valueAfter(fast), &clock, &log);
  auto b = timedInto(valueAfter(slow), &clock, &log);
  clock.advance(Millis(10));
  fast.complete(5);
  EXPECT_EQ(log, (std::vector<std::string>{"=5"}));
  // 10 + 90 reaches the limit of both waits, which began at 0. Only the slow one reports it; the
  // fast one has finished and must not log again.
  clock.advance(Millis(90));
  EXPECT_EQ(log, (std::vector<std::string>{"=5", "Timeout error. Slow"}));
  slow.complete(6);  // the late result is dropped
  EXPECT_EQ(log.size(), 2u);
  EXPECT_TRUE(a.isReady() && b.isReady());
}

// A dispose ends the owner's life before its destruction: work suspended across it, and
// work started after it, must both see the owner gone.
TEST(Lifetime, TokensExpireAtEndOrDestructionAndTokensGivenAfterEndAreExpired) {
  auto life = std::make_unique<Lifetime>();
  const Lifetime::Token before = life->token();
  const Lifetime::Token copy = before;
  EXPECT_FALSE(before.expired());
  life->end();
  EXPECT_TRUE(before.expired());
  EXPECT_TRUE(copy.expired());
  EXPECT_TRUE(life->token().expired());

  auto other = std::make_unique<Lifetime>();
  const Lifetime::Token held = other->token();
  // Destruction without a preceding end() must expire the tokens as well.
  other.reset();
  EXPECT_TRUE(held.expired());
  // A token that never belonged to an owner counts as expired, so it cannot pass for a living one.
  EXPECT_TRUE(Lifetime::Token().expired());
}
