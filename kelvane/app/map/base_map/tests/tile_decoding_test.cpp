// The base map's decoding going while its decodes run, as a window that closes mid-decode
// leaves it: it returns at once, and its pool goes when the last running decode ends, so
// that nothing is left behind. The pool is seen through its threads, which it deletes in
// its own destruction and never before.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "kelvane/app/map/base_map/tile_decoding.h"
#include "testkit/http/event_loop_wait.h"

namespace tile_decoding_test {
using namespace mapview;

namespace {

// Holds every decode until opened; counts the decodes that entered and the pool threads
// deleted since (each thread that entered is watched).
struct Latch {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int entered = 0;
  std::shared_ptr<std::atomic<int>> threadsGone = std::make_shared<std::atomic<int>>(0);
  std::vector<QThread*> threads;

  Result<QImage> hold(const QByteArray&) {
    std::unique_lock lock(mutex);
    QThread* thread = QThread::currentThread();
    if (std::find(threads.begin(), threads.end(), thread) == threads.end()) {
      threads.push_back(thread);
      QObject::connect(thread, &QObject::destroyed, [gone = threadsGone] { ++*gone; });
    }
    ++entered;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  int count(int Latch::*field) {
    std::lock_guard lock(mutex);
    return this->*field;
  }
  int threadCount() {
    std::lock_guard lock(mutex);
    return int(threads.size());
  }
};

struct Case {
  const char* name;
  int started;  // decodes handed over before the decoding goes (two run, the rest wait)
  bool releasedBefore;  // the decodes have ended before it goes
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TileDecodingEnd : public ::testing::TestWithParam<Case> {};

TEST_P(TileDecodingEnd, ReturnsAtOnceAndItsPoolGoesWithTheLastRunningDecode) {
  const Case& c = GetParam();
  auto latch = std::make_shared<Latch>();
  auto finished = std::make_shared<std::atomic<int>>(0);
  auto decoding = std::make_unique<TileDecoding>([latch](const QByteArray& bytes) { return latch->hold(bytes); });
  for (int i = 0; i < c.started; ++i)
    decoding->start([] { return Result<QByteArray>(QByteArray("tile")); },
                    [finished](Result<QImage> image) {
                      if (image.ok()) ++*finished;
                    });
  const int running = std::min(c.started, 2);
  ASSERT_TRUE(spinUntil([&] { return latch->count(&Latch::entered) == running; }));
  if (c.releasedBefore) {
    latch->release();
    ASSERT_TRUE(spinUntil([&] { return finished->load() == c.started; }));
  }

  // Should the end wait for the decodes, this lets them go after a while, so that the
  // test fails instead of hanging.
  std::atomic<bool> waited{false};
  std::thread rescue([latch, &waited] {
    std::unique_lock lock(latch->mutex);
    if (!latch->changed.wait_for(lock, std::chrono::seconds(20), [&] { return latch->open; })) {
      waited = true;
      latch->open = true;
      latch->changed.notify_all();
    }
  });
  decoding.reset();
  EXPECT_FALSE(waited.load()) << "the end waited for running decodes";
  if (!c.releasedBefore) {
    EXPECT_EQ(*latch->threadsGone, 0) << "the pool went under its running decodes";
    latch->release();
  }
  rescue.join();
  EXPECT_TRUE(spinUntil([&] { return *latch->threadsGone == latch->threadCount(); }))
      << *latch->threadsGone << " of " << latch->threadCount() << " pool threads deleted: the pool was left behind";
  EXPECT_EQ(latch->threadCount(), running);
  // The running decodes ended with their results; what waited behind them never started.
  EXPECT_EQ(finished->load(), c.releasedBefore ? c.started : running);
  EXPECT_EQ(latch->count(&Latch::entered), c.releasedBefore ? c.started : running);
}

INSTANTIATE_TEST_SUITE_P(Cases, TileDecodingEnd,
                         ::testing::Values(Case{"one decode running", 1, false},
                                           Case{"two running and three waiting", 5, false},
                                           Case{"idle, its decodes done", 3, true}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace tile_decoding_test
