#pragma once
// The image processing of the enhancement library, on plain bitmaps. The input holds the
// sensor's samples at the sensor's depth; `range` says which of its levels are dark (no dose)
// and white (full dose), and every step works on that range rather than the container's.
//  1. a window [Low, High] taken from the histogram of the exposed area: the border is left
//     out, unexposed pixels (below a twentieth of the bright end) are left out, and a small share
//     at each end is clipped, so dead borders, filled corners and hot pixels do not set it;
//  2. the levels held within a tenth of the window's span around it (no halos from outliers),
//     then optionally a 3x3 median against noise;
//  3. an unsharp mask (three box blurs approximating a Gaussian of the given radius) whose
//     detail beyond a threshold is added back with the given strength. The threshold is at
//     least three times the pixel noise measured in the image, and detail is cored (only what
//     exceeds the threshold is added), so sharpening does not amplify the noise;
//  4. the window mapped to 0..1, inverted for the radiograph view, an S-shaped contrast curve,
//     a midtone gamma and a brightness shift, then scaled to the output bit depth.
#include <cstdint>
#include <string>

#include "outside/enhance/enhance_params.h"
#include "outside/image/bitmap.h"
#include "outside/image/sensor_range.h"

namespace qx::enhance {

// In the levels of the input bitmap.
struct Window {
  std::uint32_t Low = 0;
  std::uint32_t High = 65535;
};

// The window the parameters ask for (WindowMode, ClipTenths, BorderMargin); WindowMode 1 is the
// sensor's whole range.
Window ExposedWindow(const image::Bitmap& in, const DeviceParameters& params,
                     const image::SensorRange& range = image::kCorrectedFrameRange);

// The standard deviation of the pixel noise, in the levels of the bitmap: from the median
// absolute difference of horizontal neighbours within the window, so edges and structure
// hardly count. 0 for an image with no such pairs.
double MeasuredNoise(const image::Bitmap& in, const Window& window);

// The enhanced image, same size, at outBits (8, 12 or 16). The forms with `out` write it there
// and use the storage `out` already has when it is large enough, so a caller that finishes one
// image after another need not take fresh memory for each.
image::Bitmap EnhanceBitmap(const image::Bitmap& in, const DeviceParameters& params, int outBits,
                            const image::SensorRange& range = image::kCorrectedFrameRange);
void EnhanceBitmap(const image::Bitmap& in, const DeviceParameters& params, int outBits,
                   const image::SensorRange& range, image::Bitmap& out);

// The unenhanced radiograph: the sensor's range mapped linearly onto outBits, dark level to the
// top, white level to 0 (more dose darker), levels outside the range held at its ends.
image::Bitmap MapSensorRange(const image::Bitmap& in, const image::SensorRange& range, int outBits);
void MapSensorRange(const image::Bitmap& in, const image::SensorRange& range, int outBits, image::Bitmap& out);

// Only the bit depth changes: every sample is rescaled linearly (image::ConvertSample).
image::Bitmap ConvertDepth(const image::Bitmap& in, int outBits);

// An 8-bit reduced copy whose longer side is at most maxSide pixels (block averages).
image::Bitmap MakePreview(const image::Bitmap& in, std::uint32_t maxSide);

}  // namespace qx::enhance
