#pragma once
// The raw image file: headerless 16-bit samples, low byte first, row after row. Its base name
// is "YYYYMMDD_HHMMSS_W_H": capture date, capture time, then the width and the height in
// pixels (width first). When that name is taken within the same second a fifth field "_2",
// "_3", ... keeps the files apart. The extension is ".raw".
#include <cstddef>
#include <cstdint>
#include <string>

namespace qx::sensor {

struct CaptureTime {
  int Year, Month, Day, Hour, Minute, Second;
};
CaptureTime LocalCaptureTime();  // now, local time

std::string RawBaseName(const CaptureTime& t, std::uint32_t width, std::uint32_t height);

// Writes the samples into a new file in `folder`; its full path, or empty when it could not be
// written (nothing is left behind then).
std::string WriteRawImage(const std::string& folder, const CaptureTime& t, std::uint32_t width, std::uint32_t height,
                          const std::uint8_t* samples, std::size_t bytes);

}  // namespace qx::sensor
