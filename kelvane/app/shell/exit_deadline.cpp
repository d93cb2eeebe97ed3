#include "kelvane/app/shell/exit_deadline.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

void endProcessWithin(std::chrono::milliseconds limit) {
  static std::once_flag started;
  std::call_once(started, [limit] {
    // Detached and touching nothing but standard error: it may outlive everything else.
    std::thread([limit] {
      std::this_thread::sleep_for(limit);
      std::fprintf(stderr, "kelvane: the exit did not finish within %lld ms; the process ends now\n",
                   static_cast<long long>(limit.count()));
      std::fflush(stderr);
      std::_Exit(1);
    }).detach();
  });
}
