#include "outside/enhance/processing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qx::enhance {

namespace {

using image::Bitmap;
using image::SensorRange;

// Counts of a histogram: a bitmap holds fewer than 2^32 pixels (image::kMaxPixels).
using Counts = std::vector<std::uint32_t>;

// A histogram whose counts are kept in four interleaved sets while it is filled, so that pixels
// of one bin close together do not wait on each other's increments; a row's bins are worked out
// first, in a loop without branches the compiler vectorises, then counted.
class SpreadCounts {
 public:
  SpreadCounts(std::size_t bins, std::uint32_t rowLength) : stride_(bins), counts_(4 * bins, 0), row_(rowLength) {}

  // Where the caller writes a row's bins (each below `bins`), then counts the first n of them.
  std::uint32_t* Row() { return row_.data(); }
  void CountRow(std::size_t n) {
    std::uint32_t* c = counts_.data();
    const std::uint32_t* b = row_.data();
    const std::size_t s = stride_;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      ++c[b[i]];
      ++c[s + b[i + 1]];
      ++c[2 * s + b[i + 2]];
      ++c[3 * s + b[i + 3]];
    }
    for (; i < n; ++i) ++c[b[i]];
  }

  Counts Folded() const {
    const std::size_t s = stride_;
    Counts h(s);
    for (std::size_t b = 0; b < s; ++b) h[b] = counts_[b] + counts_[s + b] + counts_[2 * s + b] + counts_[3 * s + b];
    return h;
  }

 private:
  std::size_t stride_;
  Counts counts_;
  std::vector<std::uint32_t> row_;
};

// The bin below which `share` of `total` counts lie.
std::uint32_t Percentile(const Counts& hist, std::uint32_t firstBin, std::uint64_t total, double share) {
  const double target = share * double(total);
  double seen = 0;
  for (std::uint32_t b = firstBin; b < hist.size(); ++b) {
    seen += double(hist[b]);
    if (seen > target) return b;
  }
  return std::uint32_t(hist.size() - 1);
}

// `out` made the size of `in` at the given depth, its samples left for the caller to write; the
// storage `out` already has is used when it is large enough.
void SizeLike(const Bitmap& in, int bits, Bitmap& out) {
  out.Width = in.Width;
  out.Height = in.Height;
  out.BitsPerPixel = bits;
  out.Samples.resize(in.Samples.size());
}

// The same with storage of its own.
Bitmap SizedLike(const Bitmap& in, int bits) {
  Bitmap out;
  SizeLike(in, bits, out);
  return out;
}

// One box blur of half-width r along a row, edges repeated: running sums over a padded copy.
void BoxRow(const float* src, float* dst, std::uint32_t len, int r, std::vector<float>& padded) {
  padded.resize(len + 2 * std::size_t(r));
  std::fill(padded.begin(), padded.begin() + r, src[0]);
  std::copy(src, src + len, padded.begin() + r);
  std::fill(padded.begin() + r + len, padded.end(), src[len - 1]);
  const float scale = 1.0f / float(2 * r + 1);
  double sum = 0;
  for (int i = 0; i < 2 * r + 1; ++i) sum += padded[std::size_t(i)];
  for (std::uint32_t i = 0; i < len; ++i) {
    dst[i] = float(sum) * scale;
    if (i + 1 < len) sum += double(padded[i + 2 * std::size_t(r) + 1]) - double(padded[i]);
  }
}

// One box blur of half-width r down the columns, edges repeated, sweeping the rows in order
// with one running sum a column.
void BoxColumns(const std::vector<float>& src, std::vector<float>& dst, std::uint32_t width, std::uint32_t height,
                int r, std::vector<double>& sums) {
  sums.assign(width, 0.0);
  auto row = [&](std::int64_t y) { return &src[std::size_t(std::clamp<std::int64_t>(y, 0, height - 1)) * width]; };
  for (std::int64_t y = -r; y <= r; ++y) {
    const float* s = row(y);
    for (std::uint32_t x = 0; x < width; ++x) sums[x] += s[x];
  }
  const double scale = 1.0 / double(2 * r + 1);
  for (std::uint32_t y = 0; y < height; ++y) {
    float* d = &dst[std::size_t(y) * width];
    for (std::uint32_t x = 0; x < width; ++x) d[x] = float(sums[x] * scale);
    if (y + 1 == height) break;
    const float* add = row(std::int64_t(y) + r + 1);
    const float* drop = row(std::int64_t(y) - r);
    for (std::uint32_t x = 0; x < width; ++x) sums[x] += double(add[x]) - double(drop[x]);
  }
}

// A blurred copy of an image held on a coarser grid: the blur of a Gaussian of sigma (pixels)
// has no detail finer than a few sigma, so it is computed on block means of Factor x Factor
// pixels and read back by bilinear interpolation, at a small share of the full-size cost.
class CoarseBlur {
 public:
  // `levels.Row(y, out)` writes the working levels of row y.
  template <typename Levels>
  CoarseBlur(std::uint32_t width, std::uint32_t height, double sigma, const Levels& levels)
      : factor_(std::clamp(int(sigma / 1.25), 1, 4)),
        width_((width + factor_ - 1) / factor_),
        height_((height + factor_ - 1) / factor_),
        grid_(std::size_t(width_) * height_) {
    // Block means: a block's rows are summed down each column (every pixel an independent
    // add, no chain of dependent sums along a row), then each block's columns are added.
    std::vector<float> columns(width), line(width);
    for (std::uint32_t gy = 0; gy < height_; ++gy) {
      const std::uint32_t y0 = gy * factor_, y1 = std::min(height, y0 + factor_);
      levels.Row(y0, columns.data());
      for (std::uint32_t y = y0 + 1; y < y1; ++y) {
        levels.Row(y, line.data());
        for (std::uint32_t x = 0; x < width; ++x) columns[x] += line[x];
      }
      const float rowsIn = float(y1 - y0);
      for (std::uint32_t gx = 0, x = 0; gx < width_; ++gx) {
        const std::uint32_t x1 = std::min(width, x + factor_);
        const std::uint32_t columnsIn = x1 - x;
        float sum = 0;
        for (; x < x1; ++x) sum += columns[x];
        grid_[std::size_t(gy) * width_ + gx] = sum / (rowsIn * float(columnsIn));
      }
    }
    // Three box passes of width w have the variance of a Gaussian of s when w*w = 4 s^2 + 1.
    const double s = sigma / factor_;
    const int r = std::max(1, int(std::lround((std::sqrt(4 * s * s + 1) - 1) / 2)));
    std::vector<float> rows(grid_.size()), a(width_), b(width_), padded;
    for (std::uint32_t y = 0; y < height_; ++y) {
      const float* src = &grid_[std::size_t(y) * width_];
      BoxRow(src, a.data(), width_, r, padded);
      BoxRow(a.data(), b.data(), width_, r, padded);
      BoxRow(b.data(), &rows[std::size_t(y) * width_], width_, r, padded);
    }
    std::vector<double> columnSums;
    BoxColumns(rows, grid_, width_, height_, r, columnSums);
    BoxColumns(grid_, rows, width_, height_, r, columnSums);
    BoxColumns(rows, grid_, width_, height_, r, columnSums);
    // Where each full-size column and row lies between two grid points.
    columns_ = Positions(width, width_);
    rowsAt_ = Positions(height, height_);
  }

  // Calls `row(y, above, below, weight)` for every row from the top: the row's blurred levels
  // are above[x] + (below[x] - above[x]) * weight, a blend of two grid rows widened to full
  // width (each grid row is widened once), left to the caller so it costs no pass of its own.
  template <typename Row>
  void ForEachRow(std::uint32_t width, std::uint32_t height, Row row) const {
    std::vector<float> wide0(width), wide1(width);
    std::uint32_t have0 = UINT32_MAX, have1 = UINT32_MAX;
    auto widen = [&](std::uint32_t gy, std::vector<float>& out) {
      const float* g = &grid_[std::size_t(gy) * width_];
      for (std::uint32_t x = 0; x < width; ++x) {
        const Position& px = columns_[x];
        out[x] = g[px.First] + (g[px.Second] - g[px.First]) * px.Weight;
      }
    };
    for (std::uint32_t y = 0; y < height; ++y) {
      const Position& py = rowsAt_[y];
      if (have0 != py.First) {
        if (have1 == py.First) {
          std::swap(wide0, wide1);
          std::swap(have0, have1);
        } else {
          widen(py.First, wide0);
          have0 = py.First;
        }
      }
      if (have1 != py.Second) {
        widen(py.Second, wide1);
        have1 = py.Second;
      }
      row(y, wide0.data(), wide1.data(), py.Weight);
    }
  }

 private:
  struct Position {
    std::uint32_t First, Second;
    float Weight;  // of Second
  };
  std::vector<Position> Positions(std::uint32_t full, std::uint32_t coarse) const {
    std::vector<Position> out(full);
    for (std::uint32_t i = 0; i < full; ++i) {
      const double at = std::clamp((i + 0.5) / factor_ - 0.5, 0.0, double(coarse - 1));
      const auto first = std::uint32_t(at);
      out[i] = {first, std::min(first + 1, coarse - 1), float(at - first)};
    }
    return out;
  }

  std::uint32_t factor_, width_, height_;
  std::vector<float> grid_;
  std::vector<Position> columns_, rowsAt_;
};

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

// The curve as a table of one entry per output level: the curve itself is evaluated at a few
// knots and interpolated linearly between them (it is smooth at that spacing).
std::vector<std::uint16_t> CurveTable(const ToneCurve& curve, int outBits) {
  constexpr std::uint32_t kKnots = 512;
  const std::uint32_t entries = std::uint32_t(image::MaxSample(outBits)) + 1;
  const double top = image::MaxSample(outBits);
  std::vector<double> knots(kKnots + 1);
  for (std::uint32_t k = 0; k <= kKnots; ++k) knots[k] = curve(double(k) / kKnots) * top;
  std::vector<std::uint16_t> table(entries);
  const double step = double(kKnots) / double(entries - 1);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const double at = i * step;
    const std::uint32_t k = std::min(kKnots - 1, std::uint32_t(at));
    const double f = at - k;
    const double v = knots[k] + (knots[k + 1] - knots[k]) * f;
    table[i] = std::uint16_t(std::clamp(v, 0.0, top) + 0.5);
  }
  return table;
}

}  // namespace

Window ExposedWindow(const Bitmap& in, const DeviceParameters& params, const SensorRange& sensor) {
  const SensorRange range = image::RangeAtDepth(sensor, in.BitsPerPixel);
  Window w{range.Dark, range.White};
  if (params.Get(param::WindowMode) == 1 || in.Samples.empty()) return w;

  // The statistics come from the inner part: 8 % of each side plus the configured margin are left out.
  std::uint32_t mx = in.Width * 8 / 100 + std::uint32_t(params.Get(param::BorderMargin));
  std::uint32_t my = in.Height * 8 / 100 + std::uint32_t(params.Get(param::BorderMargin));
  if (2ull * mx >= in.Width) mx = 0;
  if (2ull * my >= in.Height) my = 0;
  // One bin a level of the sensor's range; levels beyond it count at its ends.
  const std::uint32_t span = std::uint32_t(range.White) - range.Dark;
  const std::uint32_t inner = in.Width - 2 * mx;
  SpreadCounts counts(std::size_t(span) + 1, inner);
  std::uint64_t total = 0;
  const std::uint32_t dark = range.Dark, white = range.White;
  for (std::uint32_t y = my; y < in.Height - my; ++y) {
    const std::uint16_t* row = &in.Samples[std::size_t(y) * in.Width + mx];
    std::uint32_t* bins = counts.Row();
    for (std::uint32_t x = 0; x < inner; ++x) bins[x] = std::min(std::max(std::uint32_t(row[x]), dark), white) - dark;
    counts.CountRow(inner);
    total += inner;
  }
  const Counts hist = counts.Folded();

  // Unexposed: below a twentieth of the bright end of the inner part.
  const std::uint32_t bright = Percentile(hist, 0, total, 0.999);
  std::uint32_t floorBin = bright / 20 + 1;
  std::uint64_t exposed = 0;
  for (std::uint32_t b = floorBin; b < hist.size(); ++b) exposed += hist[b];
  if (exposed * 100 < total) {  // hardly anything exposed: take the whole inner part
    floorBin = 0;
    exposed = total;
  }
  const double clip = params.Get(param::ClipTenths) / 1000.0;
  const std::uint32_t lo = Percentile(hist, floorBin, exposed, clip);
  const std::uint32_t hi = Percentile(hist, floorBin, exposed, 1.0 - clip);
  w.Low = range.Dark + lo;
  w.High = std::max(range.Dark + hi, w.Low + 1);
  return w;
}

double MeasuredNoise(const Bitmap& in, const Window& window) {
  if (in.Width < 2 || window.High <= window.Low) return 0;
  const std::uint32_t span = window.High - window.Low;
  // One bin more, for the pairs left out.
  SpreadCounts counts(std::size_t(span) + 2, in.Width - 1);
  const std::uint32_t leftOut = span + 1, low = window.Low;
  // Every fourth row is plenty for a statistic of this kind.
  for (std::uint32_t y = 0; y < in.Height; y += 4) {
    const std::uint16_t* row = &in.Samples[std::size_t(y) * in.Width];
    std::uint32_t* bins = counts.Row();
    for (std::uint32_t x = 1; x < in.Width; ++x) {
      // Offsets from the window's bottom: a level below it wraps round to a large value.
      const std::uint32_t a = row[x - 1] - low, b = row[x] - low;
      const std::uint32_t inside = (a <= span) & (b <= span);
      bins[x - 1] = inside ? (a > b ? a - b : b - a) : leftOut;
    }
    counts.CountRow(in.Width - 1);
  }
  Counts diffs = counts.Folded();
  diffs.pop_back();
  std::uint64_t pairs = 0;
  for (const std::uint32_t n : diffs) pairs += n;
  if (pairs == 0) return 0;
  const double mad = Percentile(diffs, 0, pairs, 0.5);
  // |a - b| of two independent normal samples of deviation s has the median 0.954 s.
  return mad / 0.954;
}

namespace {

// The working level of every pixel: its sample held within [lowest, highest] (a sample beyond
// the bitmap's depth counts as the depth's top), after a 3x3 median when the noise filter is on.
// Read a row at a time, so the conversion runs over a row without branches.
class WorkingLevels {
 public:
  WorkingLevels(const Bitmap& in, float lowest, float highest, bool medianFirst)
      : in_(in), lowest_(lowest), highest_(std::min(highest, float(image::MaxSample(in.BitsPerPixel)))) {
    if (!medianFirst) return;
    std::vector<float> held(in.Samples.size());
    for (std::uint32_t y = 0; y < in.Height; ++y) Held(y, &held[std::size_t(y) * in.Width]);
    filtered_ = Median3x3(held, in.Width, in.Height);
  }

  void Row(std::uint32_t y, float* out) const {
    if (filtered_.empty()) {
      Held(y, out);
      return;
    }
    const float* f = &filtered_[std::size_t(y) * in_.Width];
    std::copy(f, f + in_.Width, out);
  }

 private:
  void Held(std::uint32_t y, float* out) const {
    const std::uint16_t* s = &in_.Samples[std::size_t(y) * in_.Width];
    for (std::uint32_t x = 0; x < in_.Width; ++x) out[x] = std::min(std::max(float(s[x]), lowest_), highest_);
  }

  const Bitmap& in_;
  float lowest_, highest_;
  std::vector<float> filtered_;
};

void Enhance(const Bitmap& in, const DeviceParameters& params, int outBits, const SensorRange& range, Bitmap& out) {
  const Window w = ExposedWindow(in, params, range);
  // Levels far outside the window carry nothing to show; held near it, filled corners, dead
  // borders and hot pixels leave no halo when the detail is sharpened.
  const float margin = float(w.High - w.Low) / 10.0f;
  const WorkingLevels levels(in, std::max(0.0f, float(w.Low) - margin), float(w.High) + margin,
                             params.Get(param::NoiseFilter) == 1);

  const ToneCurve curve(params);
  const std::vector<std::uint16_t> table = CurveTable(curve, outBits);
  const float last = float(table.size() - 1);
  const float low = float(w.Low);
  const float scale = last / float(w.High - w.Low);
  const float amount = float(params.Get(param::SharpenPercent)) / 100.0f;
  const std::uint32_t width = in.Width;
  std::vector<float> values(width);
  std::vector<std::int32_t> index(width);
  // The table entry of a value placed on the window's scale (0 at its bottom), held to the table.
  const auto entry = [last](float t) { return std::int32_t(std::min(std::max(t, 0.0f), last) + 0.5f); };
  // A row's output from its table entries.
  auto writeRow = [&](std::uint32_t y) {
    std::uint16_t* o = &out.Samples[std::size_t(y) * width];
    for (std::uint32_t x = 0; x < width; ++x) o[x] = table[std::size_t(index[x])];
  };
  if (amount <= 0) {
    SizeLike(in, outBits, out);
    for (std::uint32_t y = 0; y < in.Height; ++y) {
      levels.Row(y, values.data());
      for (std::uint32_t x = 0; x < width; ++x) index[x] = entry((values[x] - low) * scale);
      writeRow(y);
    }
    return;
  }
  // The configured threshold is in 12-bit levels; it is never below three times the noise.
  const float configured =
      float(params.Get(param::SharpenThreshold)) * float(image::MaxSample(in.BitsPerPixel)) / 4095.0f;
  const float threshold = std::max(configured, float(3.0 * MeasuredNoise(in, w)));
  const CoarseBlur blur(width, in.Height, params.Get(param::SharpenRadius) / 100.0, levels);
  SizeLike(in, outBits, out);
  // One sweep: the detail beyond the threshold added back, and the tone curve; the arithmetic
  // of a row runs without branches, so it is vectorised.
  blur.ForEachRow(width, in.Height, [&](std::uint32_t y, const float* above, const float* below, float weight) {
    levels.Row(y, values.data());
    for (std::uint32_t x = 0; x < width; ++x) {
      const float v = values[x];
      const float detail = v - (above[x] + (below[x] - above[x]) * weight);
      const float boost = detail - std::min(std::max(detail, -threshold), threshold);
      index[x] = entry((v + amount * boost - low) * scale);
    }
    writeRow(y);
  });
}

}  // namespace

void EnhanceBitmap(const Bitmap& in, const DeviceParameters& params, int outBits, const SensorRange& range,
                   Bitmap& out) {
  if (&in == &out) {
    out = EnhanceBitmap(in, params, outBits, range);
    return;
  }
  Enhance(in, params, outBits, range, out);
}

Bitmap EnhanceBitmap(const Bitmap& in, const DeviceParameters& params, int outBits, const SensorRange& range) {
  Bitmap out;
  Enhance(in, params, outBits, range, out);
  return out;
}

void MapSensorRange(const Bitmap& in, const SensorRange& sensor, int outBits, Bitmap& out) {
  if (&in == &out) {
    out = MapSensorRange(in, sensor, outBits);
    return;
  }
  const SensorRange range = image::RangeAtDepth(sensor, in.BitsPerPixel);
  // One entry per input level: the division is paid per level, not per pixel.
  const std::uint32_t levels = std::uint32_t(image::MaxSample(in.BitsPerPixel)) + 1;
  const std::uint64_t top = image::MaxSample(outBits);
  const std::uint64_t span = std::uint64_t(range.White) - range.Dark;
  std::vector<std::uint16_t> table(levels);
  for (std::uint32_t s = 0; s < levels; ++s) {
    const std::uint64_t c = std::clamp<std::uint64_t>(s, range.Dark, range.White);
    table[s] = std::uint16_t(((range.White - c) * top + span / 2) / span);
  }
  SizeLike(in, outBits, out);
  const std::uint16_t highest = std::uint16_t(levels - 1);
  for (std::size_t i = 0; i < in.Samples.size(); ++i) out.Samples[i] = table[std::min(in.Samples[i], highest)];
}

Bitmap MapSensorRange(const Bitmap& in, const SensorRange& sensor, int outBits) {
  Bitmap out;
  MapSensorRange(in, sensor, outBits, out);
  return out;
}

Bitmap ConvertDepth(const Bitmap& in, int outBits) {
  Bitmap out = SizedLike(in, outBits);
  for (std::size_t i = 0; i < in.Samples.size(); ++i)
    out.Samples[i] = image::ConvertSample(in.Samples[i], in.BitsPerPixel, outBits);
  return out;
}

namespace {

// The preview's pixels: the means of f x f blocks of `in`, brought to 8 bits. `Sum` holds the
// sum of a whole block. A full block's mean goes to 8 bits by comparison with the 255 sums at
// which the rounded value steps up, not by a division (a 64-bit one is a library call on i686);
// the blocks cut by the image's edge are divided.
template <typename Sum>
void SumBlocks(const Bitmap& in, std::uint32_t f, std::uint32_t inTop, Bitmap& out) {
  // mean * 255 / inTop rounded reaches k when 2 * 255 * sum + n * inTop >= k * 2 * n * inTop.
  const auto rounded = [inTop](std::uint64_t sum, std::uint64_t n) {
    return std::uint16_t((sum * 255 * 2 + n * inTop) / (2 * n * inTop));
  };
  const std::uint64_t full = std::uint64_t(f) * f;
  std::uint64_t steps[256];  // steps[k]: the least sum of a full block that gives k
  for (std::uint32_t k = 1; k < 256; ++k) {
    const std::uint64_t need = (2 * std::uint64_t(k) - 1) * full * inTop;
    steps[k] = (need + 509) / 510;
  }
  // A block row's samples are first summed down each column (a sweep along the rows with one
  // independent add a pixel), then each block's columns are added.
  std::vector<Sum> sums(out.Width), columns(in.Width);
  const std::uint16_t top = std::uint16_t(inTop);
  for (std::uint32_t y = 0; y < out.Height; ++y) {
    std::fill(columns.begin(), columns.end(), Sum(0));
    const std::uint32_t y0 = y * f, y1 = std::min(in.Height, y0 + f);
    for (std::uint32_t yy = y0; yy < y1; ++yy) {
      const std::uint16_t* row = &in.Samples[std::size_t(yy) * in.Width];
      for (std::uint32_t x = 0; x < in.Width; ++x) columns[x] += std::min(row[x], top);
    }
    for (std::uint32_t x = 0, xx = 0; x < out.Width; ++x) {
      const std::uint32_t x1 = std::min(in.Width, xx + f);
      Sum sum = 0;
      for (; xx < x1; ++xx) sum += columns[xx];
      sums[x] = sum;
    }
    for (std::uint32_t x = 0; x < out.Width; ++x) {
      const std::uint64_t n = std::uint64_t(y1 - y0) * (std::min(in.Width, (x + 1) * f) - x * f);
      if (n != full) {
        out.At(x, y) = rounded(sums[x], n);
        continue;
      }
      std::uint32_t k = 0;  // the largest k whose step the sum reaches
      for (std::uint32_t bit = 128; bit != 0; bit >>= 1)
        if (k + bit < 256 && sums[x] >= steps[k + bit]) k += bit;
      out.At(x, y) = std::uint16_t(k);
    }
  }
}

}  // namespace

Bitmap MakePreview(const Bitmap& in, std::uint32_t maxSide) {
  const std::uint32_t longer = std::max(in.Width, in.Height);
  const std::uint32_t f = std::max<std::uint32_t>(1, (longer + maxSide - 1) / std::max<std::uint32_t>(maxSide, 1));
  Bitmap out;
  out.Width = (in.Width + f - 1) / f;
  out.Height = (in.Height + f - 1) / f;
  out.BitsPerPixel = 8;
  out.Samples.resize(std::size_t(out.Width) * out.Height);
  // Block sums swept row by row; each block's mean is brought to 8 bits once.
  const std::uint32_t inTop = image::MaxSample(in.BitsPerPixel);
  if (std::uint64_t(f) * f * inTop <= UINT32_MAX)
    SumBlocks<std::uint32_t>(in, f, inTop, out);  // the usual case: 32-bit sums, cheap on i686
  else
    SumBlocks<std::uint64_t>(in, f, inTop, out);
  return out;
}

}  // namespace qx::enhance
