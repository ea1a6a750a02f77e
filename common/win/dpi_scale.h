#pragma once
// The arithmetic of scaling a layout made for 96 dpi (100 %) to the dots per inch of the
// monitor a window is on. Plain C++: the native tree tests it.
#include <cstdint>
#include <limits>

namespace qx::win {

// The resolution our layouts and fonts are written for.
inline constexpr int kDefaultDpi = 96;
// Above this a reported resolution is not believed (Windows offers at most 500 %).
inline constexpr int kMaxDpi = 96 * 8;

// `dpi` when it is a resolution a screen can have, else kDefaultDpi (a failed query answers 0).
constexpr int UsableDpi(int dpi) { return dpi > 0 && dpi <= kMaxDpi ? dpi : kDefaultDpi; }

// `pixels` at `from` dpi as pixels at `to` dpi, rounded to the nearest pixel (halves away from
// zero, as MulDiv does); an unusable resolution counts as 96, and a result beyond int stops at
// its limit.
constexpr int RescaleDpi(int pixels, int from, int to) {
  const std::int64_t product = static_cast<std::int64_t>(pixels) * UsableDpi(to);
  const std::int64_t divisor = UsableDpi(from);
  const std::int64_t half = divisor / 2;
  const std::int64_t scaled = product >= 0 ? (product + half) / divisor : -((-product + half) / divisor);
  constexpr std::int64_t kMost = std::numeric_limits<int>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<int>::min();
  return static_cast<int>(scaled > kMost ? kMost : scaled < kLeast ? kLeast : scaled);
}

// `pixels` of a layout made for 96 dpi as pixels at `dpi`.
constexpr int ScaleToDpi(int pixels, int dpi) { return RescaleDpi(pixels, kDefaultDpi, dpi); }

}  // namespace qx::win
