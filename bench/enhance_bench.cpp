// The enhancement of one small-sensor image (1004 x 1500, 16 bits) with the default parameters,
// against a plain copy of its samples timed in the same run.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_timing.h"
#include "outside/enhance/processing.h"
#include "tests/image/test_images.h"

int main() {
  const qx::image::Bitmap image = qx::testing::Radiograph(1004, 1500);
  const qx::enhance::DeviceParameters defaults;
  constexpr int kRuns = 15;
  std::vector<std::uint16_t> target(image.Samples.size());
  volatile std::uint16_t sink = 0;
  // Called through a pointer the compiler cannot see through, so no copy is optimised away.
  void* (*volatile copyBytes)(void*, const void*, std::size_t) = std::memcpy;
  const auto copy = qx::bench::TimeRuns(kRuns, [&] {
    copyBytes(target.data(), image.Samples.data(), image.Samples.size() * 2);
    sink = sink + target[1000];
  });
  const auto enhance = qx::bench::TimeRuns(kRuns, [&] {
    const qx::image::Bitmap out = qx::enhance::EnhanceBitmap(image, defaults, 16);
    sink = sink + out.Samples[1000];
  });
  std::printf("enhancement of a %ux%u 16-bit image, %d runs each\n", image.Width, image.Height, kRuns);
  std::printf("  copy of the samples (baseline): median %.3f ms, worst %.3f ms\n", copy.Median * 1e3, copy.Worst * 1e3);
  std::printf("  enhancement:                    median %.3f ms, worst %.3f ms\n", enhance.Median * 1e3,
              enhance.Worst * 1e3);
  std::printf("  ratio to the copy: median %.0f, worst %.0f\n", enhance.Median / copy.Median,
              enhance.Worst / copy.Worst);
  return 0;
}
