#pragma once
// The image processing of the enhancement library, on plain bitmaps:
//  1. a window [Low, High] taken from the histogram of the exposed area: the border is left
//     out, unexposed pixels (below a twentieth of the bright end) are left out, and a small share
//     at each end is clipped, so dead borders, filled corners and hot pixels do not set it;
//  2. the levels held within a tenth of the window's span around it (no halos from outliers),
//     then optionally a 3x3 median against noise;
//  3. an unsharp mask (three box blurs approximating a Gaussian of the given radius) whose
//     detail above a threshold is added back with the given strength;
//  4. the window mapped to 0..1, inverted for the radiograph view, an S-shaped contrast curve,
//     a midtone gamma and a brightness shift, then scaled to the output bit depth.
#include <cstdint>

#include "outside/enhance/enhance_params.h"
#include "outside/image/bitmap.h"

namespace qx::enhance {

// In 16-bit sample levels.
struct Window {
  std::uint32_t Low = 0;
  std::uint32_t High = 65535;
};

// The window the parameters ask for (WindowMode, ClipTenths, BorderMargin).
Window ExposedWindow(const image::Bitmap& in, const DeviceParameters& params);

// The enhanced image, same size, at outBits (8, 12 or 16).
image::Bitmap EnhanceBitmap(const image::Bitmap& in, const DeviceParameters& params, int outBits);

// Only the bit depth changes: every sample is rescaled linearly (image::ConvertSample).
image::Bitmap ConvertDepth(const image::Bitmap& in, int outBits);

// An 8-bit reduced copy whose longer side is at most maxSide pixels (block averages).
image::Bitmap MakePreview(const image::Bitmap& in, std::uint32_t maxSide);

}  // namespace qx::enhance
