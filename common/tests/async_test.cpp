#include <gtest/gtest.h>

#include "async/completer.h"
#include "async/stream.h"
#include "fake_clock.h"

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
    b.cancel();
  });
  stream.add(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "a2"}));
}

TEST(BroadcastStream, CloseCallsOnDoneAndStopsDelivery) {
  BroadcastStream<int> stream;
  int done = 0, got = 0;
  auto s = stream.listen([&](const int&) { ++got; }, [&] { ++done; });
  stream.close();
  stream.add(5);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(got, 0);
}

TEST(Completer, CompletesOnceAndResumesWaiter) {
  Completer<int> c;
  std::optional<Result<int>> got;
  auto waiter = [](Completer<int> c, std::optional<Result<int>>* out) -> Task<> {
    out->emplace(co_await c.wait());
  };
  auto t = waiter(c, &got);
  EXPECT_FALSE(got);
  EXPECT_TRUE(c.complete(7));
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
  clock.advance(Millis(99));
  EXPECT_FALSE(got);
  clock.advance(Millis(1));
  ASSERT_TRUE(got);
  ASSERT_FALSE(got->ok());
  EXPECT_TRUE(isTimeoutError(got->error()));
  EXPECT_EQ(got->error()->format(), "Timeout error. Request timeout");
  EXPECT_TRUE(c.complete(1));  // the completer itself stays open after a waiter's time-out
}
