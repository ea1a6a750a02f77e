#pragma once
// Reads a headerless raw image file: 16-bit samples, low byte first, rows from the top.
#include <cstdint>
#include <string>

#include "outside/image/bitmap.h"
#include "outside/image/image_error.h"

namespace qx::image {

// Reads width x height samples. A file shorter than that gives FileTooShort; bytes beyond the
// image are ignored. Zero or absurd dimensions give BadDimensions before the file is opened.
// `out` is only changed on success.
ImageError LoadRawFile(const std::string& path, std::uint32_t width, std::uint32_t height, Bitmap& out);

}  // namespace qx::image
