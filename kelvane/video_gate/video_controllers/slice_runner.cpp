/*
 * Shares numbered parts between the calling thread and helper threads that sleep on _wake between
 * batches. run() publishes a batch, wakes the helpers if it has more than one part, and works
 * along; both sides draw indices through take(), and run() then waits on _done for parts still
 * under way.
 */
#include "kelvane/video_gate/video_controllers/slice_runner.h"

#include <algorithm>

#include <QThread>

SliceRunner::SliceRunner(int threads) {
  for (int participant = 1; participant < threads; ++participant)
    _helpers.emplace_back([this, participant] { helperLoop(participant); });
}

SliceRunner::~SliceRunner() {
  _quit.store(true);
  // _quit is set first; the changed _wake then gets a sleeping helper past its wait to read it.
  _wake.fetch_add(1);
  _wake.notify_all();
  for (std::thread& helper : _helpers) helper.join();
}

int SliceRunner::threadsForCpus() { return std::clamp(QThread::idealThreadCount(), 1, 4); }

// In batch 5 with 3 parts, _next goes from (5, 0) to (5, 3), where take() returns false. If run()
// begins batch 6 after _next was read here, the exchange fails because the high half differs, even
// when _parts already holds the new count.
bool SliceRunner::take(uint32_t batch, int& index) {
  uint64_t next = _next.load(std::memory_order_acquire);
  for (;;) {
    if (uint32_t(next >> 32) != batch) return false;
    const int part = int(uint32_t(next));
    if (part >= _parts.load(std::memory_order_acquire)) return false;
    if (_next.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) {
      index = part;
      return true;
    }
  }
}

void SliceRunner::run(int parts, const Part& part) {
  if (parts <= 0) return;
  const uint32_t batch = ++_batch;
  _done.store(0, std::memory_order_relaxed);
  _part.store(&part, std::memory_order_relaxed);
  _parts.store(parts, std::memory_order_relaxed);
  // Stored last: a participant that reads this batch number with acquire also sees _done, _part
  // and _parts as stored above.
  _next.store(uint64_t(batch) << 32, std::memory_order_release);
  if (parts > 1 && !_helpers.empty()) {
    _wake.store(batch, std::memory_order_release);
    _wake.notify_all();
  }
  int index = 0;
  while (take(batch, index)) {
    part(index, 0);
    _done.fetch_add(1, std::memory_order_acq_rel);
  }
  // Only the parts helpers took and are still running are waited for.
  for (int done = _done.load(std::memory_order_acquire); done < parts; done = _done.load(std::memory_order_acquire))
    _done.wait(done, std::memory_order_acquire);
}

void SliceRunner::helperLoop(int participant) {
  uint32_t seen = 0;
  for (;;) {
    _wake.wait(seen, std::memory_order_acquire);
    if (_quit.load()) return;
    seen = _wake.load(std::memory_order_acquire);
    int index = 0;
    while (take(seen, index)) {
      // Taken: the batch cannot end before this part is done, so its work is still there.
      (*_part.load(std::memory_order_acquire))(index, participant);
      _done.fetch_add(1, std::memory_order_acq_rel);
      _done.notify_one();
    }
  }
}
