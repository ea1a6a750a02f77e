// What the host sees of a real exposure: the simulated sensor's corrected frame, written and
// loaded as the sensor component and the finishing do, then finished with enhancement on and
// off at 8, 12 and 16 bits. Every setting must give a radiograph: more dose darker, the grey
// range spanned, and at 12 and 16 bits the sensor's levels kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "outside/enhance/enhancer.h"
#include "outside/enhance/processing.h"
#include "outside/image/image.h"
#include "sensor_usb/sensor_library.h"
#include "sensor_usb/sim/simulated_sensor.h"
#include "tests/registry/fake_registry.h"

namespace qx::enhance {
namespace {

using image::Bitmap;
using image::ImageError;

// One exposure of the small simulated sensor, as the raw file holds it, loaded into the control.
const Bitmap& Exposure() {
  static const Bitmap loaded = [] {
    tkr::sim::SimBackend sim;
    sim.AddSensor({});
    tkr::Library lib(sim);
    const int slot = lib.OpenDevice(tkr::kSensorProductId);
    EXPECT_EQ(lib.OpenPipe(slot), 0);
    tkr::ImageRequest request{};
    request.Mode = 1;
    request.Params = {700, 500, {}, 100.0};
    std::vector<std::uint8_t> frame(tkr::kLargeFrame.ReadBytes);
    std::uint32_t count = 0;
    sim.TriggerExposure(0);
    EXPECT_EQ(lib.GetXrayCorrectionImage(slot, frame.data(), &count, &request), tkr::kOk);
    const tkr::FrameGeometry& g = tkr::kSmallFrame;
    const std::string path = ::testing::TempDir() + "20150929_074929_1004_1500.raw";
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(frame.data() + tkr::kFrameHeaderBytes),
                std::streamsize(g.PixelCount()) * 2);
    }
    image::Image control;
    EXPECT_EQ(control.LoadRaw(path, g.Width, g.Height), ImageError::Ok);
    std::remove(path.c_str());
    return control.Loaded() ? *control.Handle() : Bitmap{};
  }();
  return loaded;
}

double MeanOver(const Bitmap& b, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  double sum = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) sum += b.At(x, y);
  return sum / ((x1 - x0) * (y1 - y0));
}

// The level below which `share` of the samples lie.
double Quantile(const Bitmap& b, double share) {
  std::vector<std::uint16_t> s(b.Samples.begin(), b.Samples.end());
  const auto k = std::size_t(share * double(s.size() - 1));
  std::nth_element(s.begin(), s.begin() + std::ptrdiff_t(k), s.end());
  return s[k];
}

std::size_t DistinctLevels(const Bitmap& b) {
  std::vector<bool> seen(65536);
  for (auto s : b.Samples) seen[s] = true;
  return std::size_t(std::count(seen.begin(), seen.end(), true));
}

TEST(RadiographTable, EverySettingGivesARadiograph) {
  const Bitmap& raw = Exposure();
  ASSERT_EQ(raw.Width, 1004u);
  ASSERT_EQ(raw.BitsPerPixel, 12);  // the bitmap carries the sensor's depth
  // Open air at the top, a tooth's crown, the bone at the bottom (as the simulation draws them).
  const auto air = [](const Bitmap& b) { return MeanOver(b, 20, 20, 200, 120); };
  const auto tooth = [](const Bitmap& b) { return MeanOver(b, 530, 420, 580, 480); };
  const auto bone = [](const Bitmap& b) { return MeanOver(b, 20, 1400, 200, 1480); };
  ASSERT_GT(air(raw), 2 * tooth(raw));  // the sensor's own view: more dose, more counts
  const std::size_t rawLevels = DistinctLevels(raw);
  ASSERT_GT(rawLevels, 500u);

  for (const std::int32_t mode : {kModeEnhance, kModeConvertOnly}) {
    for (const std::int16_t bits : {8, 12, 16}) {
      SCOPED_TRACE(std::string(mode == kModeEnhance ? "enhanced" : "unenhanced") + " at " + std::to_string(bits));
      registry::FakeRegistry reg;
      Enhancer e(reg, "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin");
      e.BitDepth = bits;
      image::BitmapHandle h = &raw;
      std::int32_t m = mode;
      bool preview = false;
      Bitmap out;
      ASSERT_EQ(e.EnhanceImage(m, h, out, preview), ImageError::Ok);
      ASSERT_EQ(out.BitsPerPixel, bits);
      ASSERT_EQ(out.Samples.size(), raw.Samples.size());
      const double top = image::MaxSample(bits);

      // Orientation: more dose darker; air near black, the tooth bright, the bone between.
      EXPECT_LT(air(out) / top, 0.1);
      EXPECT_GT(tooth(out) / top, 0.5);
      EXPECT_GT(bone(out), air(out));
      EXPECT_LT(bone(out), tooth(out));
      // Spread: the image spans most of the grey range.
      EXPECT_GT((Quantile(out, 0.99) - Quantile(out, 0.01)) / top, 0.6);

      // Levels kept: unenhanced, every level the sensor delivered stays a level of its own at
      // 12 and 16 bits; enhanced, the contrast curve may merge some at the ends only.
      const std::size_t outLevels = DistinctLevels(out);
      if (bits == 8) {
        EXPECT_GT(outLevels, 60u);
      } else if (mode == kModeConvertOnly) {
        EXPECT_EQ(outLevels, rawLevels);
      } else {
        EXPECT_GT(outLevels, rawLevels / 2);
      }
    }
  }
}

TEST(RadiographTable, EnhancedAndUnenhancedAgree) {
  const Bitmap& raw = Exposure();
  ASSERT_FALSE(raw.Samples.empty());
  registry::FakeRegistry reg;
  Enhancer e(reg, "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin");
  e.BitDepth = 8;
  Bitmap on, off;
  for (auto [mode, out] : {std::pair<std::int32_t, Bitmap*>{kModeEnhance, &on}, {kModeConvertOnly, &off}}) {
    image::BitmapHandle h = &raw;
    bool preview = false;
    ASSERT_EQ(e.EnhanceImage(mode, h, *out, preview), ImageError::Ok);
  }
  // The same picture: the two correlate strongly and positively.
  double ma = 0, mb = 0;
  const std::size_t n = on.Samples.size();
  for (std::size_t i = 0; i < n; ++i) ma += on.Samples[i], mb += off.Samples[i];
  ma /= double(n);
  mb /= double(n);
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = on.Samples[i] - ma, b = off.Samples[i] - mb;
    sab += a * b, saa += a * a, sbb += b * b;
  }
  EXPECT_GT(sab / std::sqrt(saa * sbb), 0.9);
}

// Sharpening a flat low-dose field must not raise its noise: the output's deviation with the
// default sharpening stays within 1.25 times that without sharpening.
TEST(RadiographTable, SharpeningLeavesTheNoiseOfAFlatFieldAlone) {
  Bitmap flat;
  flat.Width = 400;
  flat.Height = 300;
  flat.BitsPerPixel = 12;
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < std::size_t(flat.Width) * flat.Height; ++i) {
    // Low dose: 300 counts with the noise of the simulated sensor (about 15 counts deviation).
    int sum = 0;
    for (int k = 0; k < 4; ++k) {
      state = state * 1664525u + 1013904223u;
      sum += int(state >> 24) % 26 - 12;
    }
    flat.Samples.push_back(std::uint16_t(300 + sum));
  }
  auto deviation = [](const Bitmap& b) {
    double m = 0, v = 0;
    for (auto s : b.Samples) m += s;
    m /= double(b.Samples.size());
    for (auto s : b.Samples) v += (s - m) * (s - m);
    return std::sqrt(v / double(b.Samples.size()));
  };
  DeviceParameters p;  // the defaults: sigma 5 px, 100 %, threshold 0, noise filter off
  const double sharpened = deviation(EnhanceBitmap(flat, p, 16));
  ASSERT_TRUE(p.Set(param::SharpenPercent, 0));
  const double plain = deviation(EnhanceBitmap(flat, p, 16));
  ASSERT_GT(plain, 0);
  EXPECT_LT(sharpened / plain, 1.25) << sharpened << " against " << plain;

  // A real edge in the same noise is still sharpened: the threshold does not swallow structure.
  Bitmap edge = flat;
  for (std::uint32_t y = 0; y < edge.Height; ++y)
    for (std::uint32_t x = edge.Width / 2; x < edge.Width; ++x) edge.At(x, y) = std::uint16_t(edge.At(x, y) + 300);
  auto columnMean = [](const Bitmap& b, std::uint32_t x) {
    double m = 0;
    for (std::uint32_t y = 0; y < b.Height; ++y) m += b.At(x, y);
    return m / b.Height;
  };
  DeviceParameters q;
  ASSERT_TRUE(q.Set(param::Contrast, 0));
  const Bitmap soft = EnhanceBitmap(edge, q, 16);
  ASSERT_TRUE(q.Set(param::SharpenPercent, 0));
  const Bitmap none = EnhanceBitmap(edge, q, 16);
  // The dark (more dose) side just beside the edge is darker with sharpening than far from it.
  const std::uint32_t beside = edge.Width / 2 + 1, far = edge.Width - 20;
  EXPECT_LT(columnMean(soft, beside) - columnMean(soft, far), columnMean(none, beside) - columnMean(none, far) - 100);
}

}  // namespace
}  // namespace qx::enhance
