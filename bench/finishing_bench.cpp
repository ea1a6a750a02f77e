// Finishing one small-sensor image the way the controller does it (raw load, corners, crop,
// enhancement, the finished TIFF into a memory block behind the image header, handed to the host
// port), against reading the same raw file plus one copy of its bytes, timed in the same run.
// The controller runs over the tests' recording window system and host port.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/bench_timing.h"
#include "plugin/controller/frmMain.h"
#include "tests/controller/fakes.h"
#include "tests/image/test_images.h"
#include "tests/protocol/fake_port.h"

namespace {

// The file name ends in _1004_1500.raw, built from these constants. The delivery check below
// expects exactly one ImageCapturedEx per run, kRuns in all.
constexpr std::uint32_t kWidth = 1004, kHeight = 1500;
constexpr int kRuns = 15;

// Writes the synthetic radiograph as bare 16-bit samples with no header and returns the file's
// path. For 1004 x 1500 samples that is 3,012,000 bytes.
std::string WriteRaw(const std::filesystem::path& folder) {
  const qx::image::Bitmap b = qx::testing::Radiograph(kWidth, kHeight);
  const auto path = folder / ("20150929_074929_" + std::to_string(kWidth) + "_" + std::to_string(kHeight) + ".raw");
  std::ofstream out(path, std::ios::binary);
  // The low byte goes first, so the file is little-endian whatever the byte order of the machine
  // running it.
  for (std::uint16_t v : b.Samples) out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8));
  return path.string();
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / "qx_finishing_bench";
  std::filesystem::create_directories(folder);
  const std::string raw = WriteRaw(folder);

  // The sink and the pointer held in a volatile variable keep each run's read and copy observable,
  // so they cannot be dropped.
  volatile std::uint8_t sink = 0;
  void* (*volatile copyBytes)(void*, const void*, std::size_t) = std::memcpy;
  // Baseline: opens the file anew each run, reads the full size computed from the constants, and
  // copies it once.
  const auto baseline = qx::bench::TimeRuns(kRuns, [&] {
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::uint8_t> bytes(std::size_t(kWidth) * kHeight * 2);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::vector<std::uint8_t> copy(bytes.size());
    copyBytes(copy.data(), bytes.data(), bytes.size());
    sink = sink + copy[1000];
  });

  qx::testing::FakePort port;
  qx::testing::FakePlatform platform;
  qx::config::PluginSettingsRecord settings;
  // The settings hook sets Visible to 0 whenever the form loads its settings.
  platform.OnLoadSettings = [&] { settings.Visible = 0; };
  qx::frmMain form(platform, port, settings,
                   {"QRT4400X Plugin", "QRT4400XPlugin", "C:\\QRT4400XPlugin.exe", {1, 0, 1}, 0xC123});
  form.Load();
  std::uint32_t host = 0x200;
  // Hands the plug-in InitializePlugin as a WM_COPYDATA from window 0x100. Its 4-byte payload is
  // the host handle 0x200, the same value passed as wParam.
  qx::CopyDataView init{qx::cmd::InitializePlugin, 4, &host};
  form.Plugin()->WindowProc(0x100, qx::kWmCopyData, 0x200, 0, &init);
  // Sends message 0xC123, the code given to the form at construction, with wParam 0x100 and lParam
  // -1.
  form.Plugin()->WindowProc(0x100, 0xC123, 0x100, -1, nullptr);
  std::size_t delivered = 0;
  // Each run clears the fake port's list, imports the raw file and fires the poll timer. The timer
  // does the finishing and the hand-over. delivered adds up the ImageCapturedEx messages over all
  // runs.
  const auto finishing = qx::bench::TimeRuns(kRuns, [&] {
    port.Sent.clear();
    form.ImportFromfile(raw);
    form.OnTimer(qx::ControllerTimer::pollTimer);
    for (const auto& m : port.Sent) delivered += m.Code == qx::cmd::ImageCapturedEx;
  });
  // The folder is removed before the delivery check, so it is also removed when the check fails.
  std::filesystem::remove_all(folder);
  // Any count other than one delivery per run means the timings did not cover a full finishing, so
  // no figures are printed.
  if (delivered != kRuns) {
    std::fprintf(stderr, "bench: %zu of %d images were delivered\n", delivered, kRuns);
    return 1;
  }
  std::printf("finishing a %ux%u raw image (8-bit result, enhancement on), %d runs each\n", kWidth, kHeight, kRuns);
  std::printf("  raw file read + one copy (baseline): median %.3f ms, worst %.3f ms\n", baseline.Median * 1e3,
              baseline.Worst * 1e3);
  std::printf("  load, corners, crop, enhance, TIFF, hand-over: median %.3f ms, worst %.3f ms\n",
              finishing.Median * 1e3, finishing.Worst * 1e3);
  std::printf("  ratio: median %.1f, worst %.1f\n", finishing.Median / baseline.Median,
              finishing.Worst / baseline.Worst);
  return 0;
}
