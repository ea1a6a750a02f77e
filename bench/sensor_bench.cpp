// The sensor component over the simulated sensor, each figure against a baseline timed in the
// same run (creating and joining one thread, what arming cost on its own before):
//   - Activate until "Activated sensor" reaches the caller's thread,
//   - a simulated exposure until "Image detected" (the trigger sampling's latency),
//   - a simulated exposure until the image event.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <vector>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "bench/bench_timing.h"
#include "outside/sensor/queue_poster.h"
#include "outside/sensor/tenk_sensor.h"
#include "outside/sensor/tkr_direct.h"

namespace {

using qx::bench::TimeRuns;
using qx::bench::Timing;

class Counter : public qx::sensor::SensorEventSink {
 public:
  int Activated = 0, Detected = 0, Images = 0;
  ~Counter() {
    for (const std::string& path : paths_) std::remove(path.c_str());
  }
  void DeviceEvent(std::int32_t, const std::string& text) override {
    Activated += text == qx::sensor::kActivated;
    Detected += text == qx::sensor::kImageDetected;
  }
  void DeviceImage(std::int32_t, const std::string& path) override {
    ++Images;
    paths_.push_back(path);
  }

 private:
  std::vector<std::string> paths_;  // the images written, removed at the end
};

}  // namespace

int main() {
  tkr::sim::SimBackend sim;
  tkr::sim::SensorConfig c;
  sim.AddSensor(c);
  c.SensorId = 4002;
  sim.AddSensor(c);
  tkr::Library lib(sim);
  auto p = std::make_unique<qx::sensor::QueuePoster>();
  qx::sensor::QueuePoster* poster = p.get();
  const std::string folder = ".";
  Counter events;  // before the component: it outlives its events
  qx::sensor::TenkSensor component(std::make_unique<qx::sensor::DirectTkrApi>(lib, &sim), std::move(p), true);
  component.Advise(&events);
  component.Init(folder);
  if (component.DeviceCount() != 2) return 1;

  const Timing thread = TimeRuns(50, [] { std::thread([] {}).join(); });
  int arming = 0;
  const Timing activate = TimeRuns(50, [&] {
    const int want = events.Activated + 1;
    component.Activate(arming++ % 2);
    poster->RunUntil([&] { return events.Activated == want; });
  });
  Timing detect{}, image{};
  std::vector<double> detectRuns;
  const Timing exposure = TimeRuns(10, [&] {
    const int armed = events.Activated + 1;
    component.Activate(0);
    poster->RunUntil([&] { return events.Activated == armed; });
    // The exposure comes at some point of the sampling period, not right at the arming.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * int(detectRuns.size()) % 20));
    const int detected = events.Detected + 1, images = events.Images + 1;
    const auto t0 = std::chrono::steady_clock::now();
    component.TriggerSimulatedExposure(0);
    poster->RunUntil([&] { return events.Detected == detected; });
    detectRuns.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    poster->RunUntil([&] { return events.Images == images; });
  });
  std::sort(detectRuns.begin(), detectRuns.end());
  detect.Median = detectRuns[detectRuns.size() / 2];
  image = exposure;
  std::printf("thread create + join (baseline):   median %.3f ms\n", thread.Median * 1e3);
  std::printf("Activate until \"Activated sensor\": median %.3f ms, ratio %.1f\n", activate.Median * 1e3,
              activate.Median / thread.Median);
  std::printf("exposure until \"Image detected\":   median %.3f ms, ratio %.1f\n", detect.Median * 1e3,
              detect.Median / thread.Median);
  std::printf("arming + exposure until the image: median %.3f ms, ratio %.1f\n", image.Median * 1e3,
              image.Median / thread.Median);
  component.ResetDevices();
  return 0;
}
