#pragma once
// The one place for the name format of the raw image files. The base name (no folder, no
// extension) is "YYYYMMDD_HHMMSS_W_H": capture date, capture time, then the width and the height
// in pixels (width first). A fifth field "_2", "_3", ... keeps files of the same second apart.
#include <cstdint>
#include <optional>
#include <string>

#include "outside/image/capture_time.h"

namespace qx::image {

std::string RawBaseName(const CaptureTime& t, std::uint32_t width, std::uint32_t height);

struct RawName {
  // Present when fields 0 and 1 are exactly 8 and 6 digits and form a valid date and time.
  std::optional<CaptureTime> Time;
  // Present when fields 2 and 3 are both decimal numbers from 1 to 65535.
  std::optional<std::uint32_t> Width;
  std::optional<std::uint32_t> Height;
};

// Parses a full path or a bare base name: folder and extension are removed first ("\" and "/"
// both end a folder; the last "." after it starts the extension).
RawName ParseRawName(const std::string& path);

// The base name of a path: folder and extension removed.
std::string BaseName(const std::string& path);

}  // namespace qx::image
