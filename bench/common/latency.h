// The latency rows' arithmetic: wall time since a point, in milliseconds, and the p-th
// percentile (0 to 1, nearest rank) of a set of samples.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

using SteadyClock = std::chrono::steady_clock;

inline double msSince(SteadyClock::time_point t0) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace bench
