#pragma once
// The raw image file: headerless 16-bit samples, low byte first, row after row. Its base name
// is "YYYYMMDD_HHMMSS_W_H" (outside/image/raw_name.h, the one place for the name format). When
// that name is taken within the same second a fifth field "_2", "_3", ... keeps the files
// apart. The extension is ".raw".
#include <cstddef>
#include <cstdint>
#include <string>

#include "outside/image/raw_name.h"

namespace qx::sensor {

using image::CaptureTime;
using image::RawBaseName;

CaptureTime LocalCaptureTime();  // now, local time

// Writes the samples into a new file in `folder`; its full path, or empty when it could not be
// written (nothing is left behind then).
std::string WriteRawImage(const std::string& folder, const CaptureTime& t, std::uint32_t width, std::uint32_t height,
                          const std::uint8_t* samples, std::size_t bytes);

}  // namespace qx::sensor
