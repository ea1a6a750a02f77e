// Cost of the correction over a large frame, and of a full simulated correction-image read,
// each against a plain copy of the same bytes timed in the same run. Prints the ratios.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sensor_usb/sensor_library.h"
#include "sensor_usb/sim/simulated_sensor.h"

namespace {

template <typename F>
double BestSeconds(int runs, F f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

int main() {
  const tkr::FrameGeometry& g = tkr::kLargeFrame;
  std::vector<std::uint8_t> first(g.BufferBytes), second(g.BufferBytes), target(g.BufferBytes);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < first.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    first[i] = std::uint8_t(seed >> 16);
    second[i] = std::uint8_t(seed >> 24);
  }
  volatile std::uint8_t sink = 0;
  // Called through a pointer the compiler cannot see through, so no copy is optimised away.
  void* (*volatile copyBytes)(void*, const void*, std::size_t) = std::memcpy;
  const double copy = BestSeconds(20, [&] {
    copyBytes(target.data(), first.data(), g.CorrectedBytes);
    sink = sink + target[100];
  });
  const double correct = BestSeconds(20, [&] {
    copyBytes(target.data(), first.data(), g.CorrectedBytes);  // keep the input the same each run
    tkr::CorrectFrame(target.data(), second.data(), g);
    sink = sink + target[100];
  });
  std::printf("copy of a large frame (%u bytes): %.3f ms\n", unsigned(g.CorrectedBytes), copy * 1e3);
  std::printf("copy + correction:                 %.3f ms, ratio to the copy %.2f (correction alone %.2f)\n",
              correct * 1e3, correct / copy, (correct - copy) / copy);

  tkr::sim::SimBackend sim;
  tkr::sim::SensorConfig c;
  c.Large = true;
  sim.AddSensor(c);
  tkr::Library lib(sim);
  const int slot = lib.OpenPipe(lib.OpenDevice(tkr::kSensorProductId));
  if (slot < 0) return 1;
  tkr::ImageRequest request{};
  request.Mode = 1;
  request.Params = {700, 500, {}, 100.0};
  std::uint32_t count = 0;
  std::int32_t result = 0;
  const double read =
      BestSeconds(3, [&] { result = lib.GetXrayCorrectionImage(slot, target.data(), &count, &request); });
  std::printf(
      "simulated correction-image read (two frames, the picture made once per sensor): %.3f ms, result %d, ratio to "
      "the copy %.1f\n",
      read * 1e3, int(result), read / copy);
  return result == 0 ? 0 : 1;
}
