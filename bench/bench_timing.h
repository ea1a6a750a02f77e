#pragma once
// Repeated timing for the benchmarks: every run's seconds, and the median and worst of them.
#include <algorithm>
#include <chrono>
#include <vector>

namespace qx::bench {

struct Timing {
  double Median = 0;
  double Worst = 0;
};

template <typename F>
Timing TimeRuns(int runs, F f) {
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return {seconds[seconds.size() / 2], seconds.back()};
}

}  // namespace qx::bench
