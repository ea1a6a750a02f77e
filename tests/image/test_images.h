#pragma once
// Small images for the image and enhancement tests: a gradient whose every sample is different,
// and a synthetic radiograph (dark border, exposed field, a "tooth", hot pixels).
#include <cstdint>
#include <string>
#include <vector>

#include "outside/image/bitmap.h"

namespace qx::testing {

// Sample (x, y) = (x * 31 + y * 257) masked to the bit depth.
inline image::Bitmap Gradient(std::uint32_t width, std::uint32_t height, int bits) {
  image::Bitmap b;
  b.Width = width;
  b.Height = height;
  b.BitsPerPixel = bits;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      b.Samples.push_back(static_cast<std::uint16_t>((x * 31u + y * 257u) & image::MaxSample(bits)));
  return b;
}

// Sensor data at the sensor's 12 bits: 0 outside the exposed field (a 10 % border), about 2800
// counts of open air, a block of 900 counts (a tooth) in the middle, and a few hot pixels at
// the top of the 12-bit range.
inline image::Bitmap Radiograph(std::uint32_t width, std::uint32_t height) {
  image::Bitmap b;
  b.Width = width;
  b.Height = height;
  b.BitsPerPixel = 12;
  b.Samples.assign(std::size_t(width) * height, 0);
  for (std::uint32_t y = height / 10; y < height - height / 10; ++y)
    for (std::uint32_t x = width / 10; x < width - width / 10; ++x) {
      const bool tooth = x > width * 2 / 5 && x < width * 3 / 5 && y > height / 4 && y < height * 3 / 4;
      b.At(x, y) = static_cast<std::uint16_t>((tooth ? 900 : 2800) + (x * 7 + y * 13) % 40);
    }
  for (std::uint32_t i = 1; i <= 5; ++i) b.At(width / 2 + i, height / 3) = 4095;
  return b;
}

inline std::vector<std::uint8_t> LittleEndianBytes(const image::Bitmap& b) {
  std::vector<std::uint8_t> out;
  for (auto s : b.Samples) {
    out.push_back(static_cast<std::uint8_t>(s));
    out.push_back(static_cast<std::uint8_t>(s >> 8));
  }
  return out;
}

}  // namespace qx::testing
