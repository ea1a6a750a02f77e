#pragma once
// Reads a headerless raw image file: 16-bit words, low byte first, rows from the top, each
// holding one sample of the sensor's depth (12 bits).
#include <cstdint>
#include <string>

#include "outside/image/bitmap.h"
#include "outside/image/image_error.h"
#include "outside/image/sensor_range.h"

namespace qx::image {

// Reads width x height samples. A file shorter than that gives FileTooShort; bytes beyond the
// image are ignored. Zero or absurd dimensions give BadDimensions before the file is opened.
// The bitmap carries `bitsPerPixel` (8, 12 or 16; else BadBitsPerPixel); a word above that
// depth's top is taken as the top. `out` is only changed on success.
ImageError LoadRawFile(const std::string& path, std::uint32_t width, std::uint32_t height, Bitmap& out,
                       int bitsPerPixel = kSensorBits);
// The same, reading into the memory of `storage` when it is large enough: on success `out` holds
// the image in it (and `storage` receives what `out` held before), on failure `storage` keeps it.
ImageError LoadRawFile(const std::string& path, std::uint32_t width, std::uint32_t height, Bitmap& out,
                       int bitsPerPixel, SampleVector& storage);

}  // namespace qx::image
