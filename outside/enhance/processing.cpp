#include "outside/enhance/processing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qx::enhance {

namespace {

using image::Bitmap;

constexpr int kBins = 4096;  // histogram of 16-bit levels, 16 levels a bin

std::vector<float> ToWorkingLevels(const Bitmap& in) {
  std::vector<float> v(in.Samples.size());
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = image::ConvertSample(in.Samples[i], in.BitsPerPixel, 16);
  return v;
}

// The bin below which `share` of `total` counts lie.
int Percentile(const std::vector<std::uint64_t>& hist, int firstBin, std::uint64_t total, double share) {
  const double target = share * double(total);
  double seen = 0;
  for (int b = firstBin; b < kBins; ++b) {
    seen += double(hist[b]);
    if (seen > target) return b;
  }
  return kBins - 1;
}

// One pass of a box blur of half-width r along rows (step 1) or columns (step = width),
// edges repeated.
void BoxPass(const std::vector<float>& src, std::vector<float>& dst, std::uint32_t width, std::uint32_t height,
             bool alongRows, int r) {
  const std::uint32_t lines = alongRows ? height : width;
  const std::uint32_t len = alongRows ? width : height;
  const std::size_t step = alongRows ? 1 : width;
  const float scale = 1.0f / float(2 * r + 1);
  for (std::uint32_t line = 0; line < lines; ++line) {
    const std::size_t base = alongRows ? std::size_t(line) * width : line;
    auto at = [&](std::int64_t i) {
      const std::int64_t c = std::clamp<std::int64_t>(i, 0, std::int64_t(len) - 1);
      return src[base + std::size_t(c) * step];
    };
    double sum = 0;
    for (std::int64_t i = -r; i <= r; ++i) sum += at(i);
    for (std::uint32_t i = 0; i < len; ++i) {
      dst[base + std::size_t(i) * step] = float(sum) * scale;
      sum += at(std::int64_t(i) + r + 1) - at(std::int64_t(i) - r);
    }
  }
}

std::vector<float> GaussianBlur(const std::vector<float>& v, std::uint32_t width, std::uint32_t height, double sigma) {
  // Three box passes of width w have the variance of a Gaussian of sigma when w*w = 4 sigma^2 + 1.
  const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  std::vector<float> a = v, b(v.size());
  for (int pass = 0; pass < 3; ++pass) {
    BoxPass(a, b, width, height, true, r);
    BoxPass(b, a, width, height, false, r);
  }
  return a;
}

std::vector<float> Median3x3(const std::vector<float>& v, std::uint32_t width, std::uint32_t height) {
  std::vector<float> out(v.size());
  float n[9];
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      int k = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const std::int64_t yy = std::clamp<std::int64_t>(std::int64_t(y) + dy, 0, height - 1);
          const std::int64_t xx = std::clamp<std::int64_t>(std::int64_t(x) + dx, 0, width - 1);
          n[k++] = v[std::size_t(yy) * width + std::size_t(xx)];
        }
      std::nth_element(n, n + 4, n + 9);
      out[std::size_t(y) * width + x] = n[4];
    }
  }
  return out;
}

double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// The tone curve from a window position (0..1, clamped) to the output's 0..1.
class ToneCurve {
 public:
  explicit ToneCurve(const DeviceParameters& p)
      : invert_(p.Get(param::DoseView) == 0),
        gain_(2.0 * p.Get(param::Contrast) * (1.0 + p.Get(param::ContrastPercent) / 100.0)),
        gamma_(1.0 + p.Get(param::Midtones) / 100.0),
        shift_(p.Get(param::Brightness) / 100.0) {}

  double operator()(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    if (invert_) t = 1.0 - t;
    if (gain_ > 0.01) {
      const double lo = Sigmoid(-gain_ / 2), hi = Sigmoid(gain_ / 2);
      t = (Sigmoid(gain_ * (t - 0.5)) - lo) / (hi - lo);
    }
    t = std::pow(std::clamp(t, 0.0, 1.0), 1.0 / gamma_);
    return std::clamp(t + shift_, 0.0, 1.0);
  }

 private:
  bool invert_;
  double gain_, gamma_, shift_;
};

}  // namespace

Window ExposedWindow(const Bitmap& in, const DeviceParameters& params) {
  Window w;
  if (params.Get(param::WindowMode) == 1 || in.Samples.empty()) return w;

  // The statistics come from the inner part: 8 % of each side plus the configured margin are left out.
  std::uint32_t mx = in.Width * 8 / 100 + std::uint32_t(params.Get(param::BorderMargin));
  std::uint32_t my = in.Height * 8 / 100 + std::uint32_t(params.Get(param::BorderMargin));
  if (2ull * mx >= in.Width) mx = 0;
  if (2ull * my >= in.Height) my = 0;
  std::vector<std::uint64_t> hist(kBins, 0);
  std::uint64_t total = 0;
  for (std::uint32_t y = my; y < in.Height - my; ++y)
    for (std::uint32_t x = mx; x < in.Width - mx; ++x, ++total)
      ++hist[image::ConvertSample(in.At(x, y), in.BitsPerPixel, 16) >> 4];

  // Unexposed: below a twentieth of the bright end of the inner part.
  const int bright = Percentile(hist, 0, total, 0.999);
  int floorBin = bright / 20 + 1;
  std::uint64_t exposed = 0;
  for (int b = floorBin; b < kBins; ++b) exposed += hist[b];
  if (exposed * 100 < total) {  // hardly anything exposed: take the whole inner part
    floorBin = 0;
    exposed = total;
  }
  const double clip = params.Get(param::ClipTenths) / 1000.0;
  const int lo = Percentile(hist, floorBin, exposed, clip);
  const int hi = Percentile(hist, floorBin, exposed, 1.0 - clip);
  w.Low = std::uint32_t(lo) * 16;
  w.High = std::max(std::uint32_t(hi) * 16 + 15, w.Low + 16);
  return w;
}

Bitmap EnhanceBitmap(const Bitmap& in, const DeviceParameters& params, int outBits) {
  const Window w = ExposedWindow(in, params);
  std::vector<float> v = ToWorkingLevels(in);
  // Levels far outside the window carry nothing to show; held near it, filled corners, dead
  // borders and hot pixels leave no halo when the detail is sharpened.
  const float margin = float(w.High - w.Low) / 10.0f;
  const float lowest = std::max(0.0f, float(w.Low) - margin), highest = float(w.High) + margin;
  for (float& x : v) x = std::clamp(x, lowest, highest);
  if (params.Get(param::NoiseFilter) == 1) v = Median3x3(v, in.Width, in.Height);

  const double amount = params.Get(param::SharpenPercent) / 100.0;
  if (amount > 0) {
    const std::vector<float> blur = GaussianBlur(v, in.Width, in.Height, params.Get(param::SharpenRadius) / 100.0);
    const float threshold = float(params.Get(param::SharpenThreshold)) * 16.0f;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const float detail = v[i] - blur[i];
      if (std::fabs(detail) > threshold) v[i] += float(amount) * detail;
    }
  }

  // The curve as a table over the window position in 16-bit steps.
  const ToneCurve curve(params);
  const double top = image::MaxSample(outBits);
  std::vector<std::uint16_t> lut(65536);
  for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = std::uint16_t(std::lround(curve(i / 65535.0) * top));

  Bitmap out;
  out.Width = in.Width;
  out.Height = in.Height;
  out.BitsPerPixel = outBits;
  out.Samples.resize(v.size());
  const double span = double(w.High) - double(w.Low);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = std::clamp((v[i] - double(w.Low)) / span, 0.0, 1.0);
    out.Samples[i] = lut[std::size_t(std::lround(t * 65535.0))];
  }
  return out;
}

Bitmap ConvertDepth(const Bitmap& in, int outBits) {
  Bitmap out;
  out.Width = in.Width;
  out.Height = in.Height;
  out.BitsPerPixel = outBits;
  out.Samples.resize(in.Samples.size());
  for (std::size_t i = 0; i < in.Samples.size(); ++i)
    out.Samples[i] = image::ConvertSample(in.Samples[i], in.BitsPerPixel, outBits);
  return out;
}

Bitmap MakePreview(const Bitmap& in, std::uint32_t maxSide) {
  const std::uint32_t longer = std::max(in.Width, in.Height);
  const std::uint32_t f = std::max<std::uint32_t>(1, (longer + maxSide - 1) / std::max<std::uint32_t>(maxSide, 1));
  Bitmap out;
  out.Width = (in.Width + f - 1) / f;
  out.Height = (in.Height + f - 1) / f;
  out.BitsPerPixel = 8;
  out.Samples.resize(std::size_t(out.Width) * out.Height);
  for (std::uint32_t y = 0; y < out.Height; ++y) {
    for (std::uint32_t x = 0; x < out.Width; ++x) {
      std::uint64_t sum = 0, n = 0;
      for (std::uint32_t yy = y * f; yy < std::min(in.Height, (y + 1) * f); ++yy)
        for (std::uint32_t xx = x * f; xx < std::min(in.Width, (x + 1) * f); ++xx, ++n)
          sum += image::ConvertSample(in.At(xx, yy), in.BitsPerPixel, 8);
      out.At(x, y) = std::uint16_t((sum + n / 2) / n);
    }
  }
  return out;
}

}  // namespace qx::enhance
