#pragma once
// The pixels of a greyscale image: one 16-bit word per sample, row after row from the top, and
// the bit depth that says which range the samples use (8: 0..255, 12: 0..4095, 16: 0..65535).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qx::image {

// Limits that keep every size computation far from overflow, in a 32-bit process too: each side
// at most 65535 pixels, and at most 32 Mi pixels (64 MiB of samples) in all.
inline constexpr std::uint32_t kMaxSide = 65535;
inline constexpr std::uint64_t kMaxPixels = 32ull * 1024 * 1024;

// Leaves the samples a vector grows by unwritten: a bitmap's samples are made to be written next
// (read from a file, computed), so zero-filling a frame first would cost a pass over its memory
// for nothing. Code that needs a value there says so (`assign(n, value)`, `resize(n, value)`).
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <typename U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0)
      ::new (static_cast<void*>(p)) U;
    else
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using SampleVector = std::vector<std::uint16_t, UnfilledAllocator<std::uint16_t>>;

struct Bitmap {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  int BitsPerPixel = 16;
  SampleVector Samples;

  std::uint16_t At(std::uint32_t x, std::uint32_t y) const { return Samples[std::size_t(y) * Width + x]; }
  std::uint16_t& At(std::uint32_t x, std::uint32_t y) { return Samples[std::size_t(y) * Width + x]; }
};

inline bool ValidBitsPerPixel(int bits) { return bits == 8 || bits == 12 || bits == 16; }
inline bool ValidDimensions(std::uint64_t width, std::uint64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}
inline std::uint16_t MaxSample(int bits) { return static_cast<std::uint16_t>((1u << bits) - 1); }

// A sample of one bit depth in another: a linear rescale of the full ranges, rounded to the
// nearest level (so 4095 of 12 bits is 65535 of 16 bits, and 12 -> 16 -> 12 is exact). A sample
// above its range is taken as the range's top.
inline std::uint16_t ConvertSample(std::uint16_t v, int fromBits, int toBits) {
  const std::uint32_t fromMax = MaxSample(fromBits);
  const std::uint32_t toMax = MaxSample(toBits);
  const std::uint32_t s = v > fromMax ? fromMax : v;
  if (fromBits == toBits) return static_cast<std::uint16_t>(s);
  return static_cast<std::uint16_t>((s * toMax + fromMax / 2) / fromMax);
}

}  // namespace qx::image
