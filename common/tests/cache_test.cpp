/*
 * Checks that a cache keeps the insertion order of its keys, hands out copies of its contents and
 * notifies listeners after each put, remove or clear. Listeners count calls or record the contents
 * they see, so the tests cover both how often they run and what state they find.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cache/cache.h"

namespace {

// A key with only an ordering (no std::hash): the cache falls back to an ordered index.
struct OrderedKey {
  int v;
  bool operator<(const OrderedKey& o) const { return v < o.v; }
};

struct Recorder {
  int notifications = 0;
  std::vector<std::vector<std::string>> seen;  // all() at each notification
};

TEST(Cache, ChangesNotifyAndKeepInsertionOrder) {
  Cache<std::string, std::string> cache;
  Recorder r;
  auto sub = cache.addListener([&] {
    ++r.notifications;
    r.seen.push_back(cache.all());
  });
  cache.put("A", "a1");
  cache.put("B", "b");
  cache.put("C", "c");
  cache.put("A", "a2");  // replacing keeps A's place
  EXPECT_EQ(cache.all(), (std::vector<std::string>{"a2", "b", "c"}));
  EXPECT_EQ(cache.keys(), (std::vector<std::string>{"A", "B", "C"}));
  // The replacement of A notifies like the three insertions; the later remove and put bring the
  // count to 6.
  EXPECT_EQ(r.notifications, 4);
  // Listeners see the change already made.
  EXPECT_EQ(r.seen[3], (std::vector<std::string>{"a2", "b", "c"}));

  cache.remove("B");
  EXPECT_EQ(cache.all(), (std::vector<std::string>{"a2", "c"}));
  cache.put("B", "b2");  // a removed key comes back at the end
  EXPECT_EQ(cache.keys(), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(cache.get("B"), "b2");
  EXPECT_EQ(cache.get("Z"), std::nullopt);
  EXPECT_EQ(r.notifications, 6);
}

TEST(Cache, RemoveOfAnAbsentKeyAndClearOfAnEmptyCacheStillNotify) {
  Cache<int, int> cache;
  int notifications = 0;
  auto sub = cache.addListener([&] { ++notifications; });
  cache.remove(42);
  EXPECT_EQ(notifications, 1);
  EXPECT_TRUE(cache.empty());
  cache.clear();
  EXPECT_EQ(notifications, 2);
  cache.put(1, 10);
  cache.put(2, 20);
  cache.clear();
  // The 2 so far, two puts and one clear: a clear notifies once, however many entries it removes.
  EXPECT_EQ(notifications, 5);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_FALSE(cache.contains(1));
}

TEST(Cache, AllIsASnapshot) {
  Cache<int, std::string> cache;
  cache.put(1, "one");
  std::vector<std::string> before = cache.all();
  cache.put(1, "uno");
  cache.put(2, "two");
  EXPECT_EQ(before, (std::vector<std::string>{"one"}));
}

TEST(Cache, ListenersInTheOrderAddedAndChangesFromInsideAListener) {
  Cache<OrderedKey, int> cache;
  std::vector<std::string> calls;
  // Without this flag each notification of first would put again and cause another, without end.
  bool relayed = false;
  Subscription first = cache.addListener([&] {
    calls.push_back("first:" + std::to_string(cache.size()));
    if (!relayed) {
      relayed = true;
      cache.put(OrderedKey{2}, 2);  // its notification follows this one
    }
  });
  Subscription second = cache.addListener([&] { calls.push_back("second:" + std::to_string(cache.size())); });
  cache.put(OrderedKey{1}, 1);
  // The inner put changes the cache at once but its notification waits: first sees size 1, second
  // already sees 2, and then both run again with 2.
  EXPECT_EQ(calls, (std::vector<std::string>{"first:1", "second:2", "first:2", "second:2"}));
  second.cancel();
  // Two entries less one gives "first:1"; the cancelled second adds nothing after it.
  cache.remove(OrderedKey{1});
  EXPECT_EQ(calls.back(), "first:1");
  EXPECT_EQ(cache.all(), (std::vector<int>{2}));
}

}  // namespace
