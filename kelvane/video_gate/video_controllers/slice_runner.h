#pragma once
// SliceRunner: runs the numbered parts of one piece of work (the slices of a picture's
// decode or conversion) on the calling thread and on helper threads of its own, at the
// same time where CPUs are free.
//
// The caller takes part: each participant takes the next part nobody has taken until none
// is left, and run() returns once every part is done. A helper that has not started by
// the time the parts run out takes none, and nobody waits for it. On a machine whose other
// CPUs are busy (the event loop rendering, another process) the caller then does the work
// alone, as fast as one thread does it, instead of waiting for a woken helper to be given
// a CPU: a scheduler lets the thread running there finish its slice first, 3 ms and more.
// libavcodec's and libswscale's own slice threads wait for every thread they woke, so
// each picture would wait for the slowest CPU to come free.
//
// run() is called from one thread at a time, and a part does not call run() on the runner
// that runs it. The helpers end with the runner.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

class SliceRunner {
 public:
  // `threads` participants in all: the caller and threads - 1 helpers (at least none).
  explicit SliceRunner(int threads);
  SliceRunner(const SliceRunner&) = delete;
  SliceRunner& operator=(const SliceRunner&) = delete;
  ~SliceRunner();

  int threads() const { return int(_helpers.size()) + 1; }

  // part(index, participant) for each index from 0 to parts - 1, once each. The caller is
  // participant 0 and the helpers 1 to threads() - 1; no two parts that run at the same
  // time have the same participant.
  using Part = std::function<void(int index, int participant)>;
  void run(int parts, const Part& part);

  // One participant for each CPU the process may run on, at most 4.
  static int threadsForCpus();

 private:
  // Takes the next part of the batch `batch`: false once it has none left or another
  // batch began.
  bool take(uint32_t batch, int& index);
  void helperLoop(int participant);

  // The batch's number (high half) and the next part not taken (low half): one word, so
  // that a helper late for its batch cannot take a part of the next.
  std::atomic<uint64_t> _next{0};
  std::atomic<int> _parts{0};
  std::atomic<const Part*> _part{nullptr};
  std::atomic<int> _done{0};
  // The newest batch helpers are woken for (a change wakes them), and the end.
  std::atomic<uint32_t> _wake{0};
  std::atomic<bool> _quit{false};
  uint32_t _batch = 0;
  std::vector<std::thread> _helpers;
};
