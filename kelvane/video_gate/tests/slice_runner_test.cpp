// The slice runner that shares a picture's decode and conversion out: each part runs once,
// on participants that never run two parts at once, batch after batch; and a helper that
// cannot get a CPU leaves its share to the caller instead of holding the picture back.
#include <gtest/gtest.h>

#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kelvane/video_gate/video_controllers/slice_runner.h"

namespace {

struct Shape {
  int threads, parts;
};

class SliceRunnerParts : public ::testing::TestWithParam<Shape> {};

// Fewer parts than threads, as many, more, and one; batches one after the other, as a
// picture's passes come, so that a helper late for one batch meets the next.
TEST_P(SliceRunnerParts, RunsEachPartOnceOnParticipantsThatNeverRunTwoAtOnce) {
  const Shape shape = GetParam();
  SliceRunner runner(shape.threads);
  ASSERT_EQ(runner.threads(), shape.threads);
  for (int batch = 0; batch < 200; ++batch) {
    SCOPED_TRACE(batch);
    std::vector<std::atomic<int>> runs(size_t(shape.parts));
    std::vector<std::atomic<int>> busy(size_t(shape.threads));
    std::atomic<bool> overlapped{false}, outOfRange{false};
    runner.run(shape.parts, [&](int index, int participant) {
      if (participant < 0 || participant >= shape.threads || index < 0 || index >= shape.parts) {
        outOfRange = true;
        return;
      }
      if (busy[size_t(participant)].fetch_add(1) != 0) overlapped = true;
      runs[size_t(index)].fetch_add(1);
      std::this_thread::yield();
      busy[size_t(participant)].fetch_sub(1);
    });
    // Everything is done when run() returns.
    ASSERT_FALSE(outOfRange);
    EXPECT_FALSE(overlapped);
    for (int i = 0; i < shape.parts; ++i) ASSERT_EQ(runs[size_t(i)].load(), 1) << "part " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SliceRunnerParts,
                         ::testing::Values(Shape{1, 5}, Shape{2, 1}, Shape{2, 2}, Shape{3, 8}, Shape{4, 3}, Shape{4, 0}),
                         [](const auto& info) {
                           return std::to_string(info.param.threads) + "threads" + std::to_string(info.param.parts) +
                                  "parts";
                         });

// The threads of this process, by id.
std::set<pid_t> threadIds() {
  std::set<pid_t> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(pid_t(std::stoi(entry.path().filename())));
  return ids;
}

sem_t g_gate;
std::atomic<int> g_parked{0};
void park(int) {
  g_parked.fetch_add(1);
  while (sem_wait(&g_gate) != 0) {
  }
}

// Helpers kept off the CPU (held in a signal handler, as a thread the scheduler does not
// run yet is): the caller takes every part and returns without them. A part tied to a
// helper, as in libavcodec's and libswscale's slice threads, would wait for the helper and
// run there once it is let go.
TEST(SliceRunner, LeavesNothingToAHelperThatGetsNoCpu) {
  ASSERT_EQ(sem_init(&g_gate, 0, 0), 0);
  struct sigaction held {};
  held.sa_handler = park;
  sigemptyset(&held.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &held, &before), 0);

  const std::set<pid_t> others = threadIds();
  SliceRunner runner(3);
  std::vector<pid_t> helpers;
  for (pid_t id : threadIds())
    if (!others.count(id)) helpers.push_back(id);
  ASSERT_EQ(helpers.size(), 2u);
  g_parked = 0;
  for (pid_t id : helpers) ASSERT_EQ(syscall(SYS_tgkill, getpid(), id, SIGUSR1), 0);
  while (g_parked.load() < int(helpers.size())) std::this_thread::yield();

  std::mutex mutex;
  std::vector<int> participants;
  std::promise<void> finished;
  std::thread caller([&] {
    for (int batch = 0; batch < 20; ++batch) {
      runner.run(6, [&](int, int participant) {
        std::lock_guard lock(mutex);
        participants.push_back(participant);
      });
    }
    finished.set_value();
  });
  // Let go only once the caller is done, or when it has waited long for the helpers.
  (void)finished.get_future().wait_for(std::chrono::seconds(5));
  for (size_t i = 0; i < helpers.size(); ++i) sem_post(&g_gate);
  caller.join();
  sigaction(SIGUSR1, &before, nullptr);
  sem_destroy(&g_gate);
  ASSERT_EQ(participants.size(), 120u);
  EXPECT_EQ(std::set<int>(participants.begin(), participants.end()), std::set<int>{0});
}

}  // namespace
