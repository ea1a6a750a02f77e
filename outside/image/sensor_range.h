#pragma once
// The levels a sensor's corrected frames span: the dark level (no dose) and the white level
// (full dose, open air), in samples of the sensor's own bit depth. The finishing maps this
// range, not the container's 0..65535, onto the grey levels of the finished image.
#include <cstdint>

#include "outside/image/bitmap.h"

namespace qx::image {

struct SensorRange {
  int Bits = 12;  // the depth the levels below are given in
  std::uint16_t Dark = 0;
  std::uint16_t White = 4095;
};

// The depth of the samples in a raw file: the sensors digitise with 12 bits.
inline constexpr int kSensorBits = 12;

// The corrected frames of the sensors (and of the simulated sensor): the dark frame is
// subtracted, so no dose reads 0; a full dose of open air reads about 2800 counts, and 2900
// leaves room for its noise, so that no level the sensor delivers is clipped.
inline constexpr SensorRange kCorrectedFrameRange{kSensorBits, 0, 2900};

// The range in the levels of a bitmap of `bits` (8, 12 or 16); Dark < White whenever the depth
// can hold two levels of it, else the bitmap's full range.
inline SensorRange RangeAtDepth(const SensorRange& r, int bits) {
  const SensorRange full{bits, 0, MaxSample(bits)};
  if (!ValidBitsPerPixel(r.Bits)) return full;
  const SensorRange out{bits, ConvertSample(r.Dark, r.Bits, bits), ConvertSample(r.White, r.Bits, bits)};
  return out.White > out.Dark ? out : full;
}

}  // namespace qx::image
