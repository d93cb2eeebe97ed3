#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "varsk_transport/src/sliding_window.h"

// The window reads as the queue of what was pushed and not yet popped, oldest first,
// while it grows through several sizes and its oldest element sits anywhere in the ring
// (across the wrap too); a binary search over it finds what it finds in the queue.
TEST(SlidingWindowTest, ReadsAsTheQueueAcrossGrowthAndWrap) {
  SlidingWindow<uint32_t> window;
  std::deque<uint32_t> queue;
  uint32_t next = 1;
  // Windows of 5 to 70 elements, sliding by 1 to 30 at a time.
  for (size_t target : {5u, 40u, 17u, 70u, 3u, 64u, 0u, 33u}) {
    for (int slide = 0; slide < 30; ++slide) {
      while (queue.size() < target) {
        window.push_back(next);
        queue.push_back(next);
        next += 2;  // odd numbers: the even ones in between are absent
      }
      const size_t pops = std::min<size_t>(queue.size(), size_t(slide % 7));
      for (size_t i = 0; i < pops; ++i) {
        window.pop_front();
        queue.pop_front();
      }
      ASSERT_EQ(window.size(), queue.size());
      ASSERT_TRUE(std::equal(window.begin(), window.end(), queue.begin(), queue.end()));
      if (queue.empty()) continue;
      EXPECT_EQ(window.front(), queue.front());
      EXPECT_EQ(window.back(), queue.back());
      for (uint32_t probe : {queue.front() - 1, queue.front(), queue[queue.size() / 2], queue[queue.size() / 2] + 1,
                             queue.back(), queue.back() + 1}) {
        auto w = std::lower_bound(window.begin(), window.end(), probe);
        auto q = std::lower_bound(queue.begin(), queue.end(), probe);
        ASSERT_EQ(w - window.begin(), q - queue.begin()) << "probe " << probe;
      }
    }
  }
  EXPECT_EQ(window.capacity(), 128u);  // doubled to hold 70, never shrunk
  window.clear();
  EXPECT_TRUE(window.empty());
  EXPECT_EQ(window.capacity(), 128u);
}
