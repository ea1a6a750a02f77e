#pragma once
// The raw image file: headerless 16-bit samples, low byte first, row after row. Its base name
// is "YYYYMMDD_HHMMSS_W_H" (outside/image/raw_name.h, the one place for the name format). When
// that name is taken within the same second a fifth field "_2", "_3", ... keeps the files
// apart. The extension is ".raw".
//
// The part of a frame that arrived short is kept as "YYYYMMDD_HHMMSS_incomplete.part": its third
// field is no size and its extension is not ".raw", so nothing takes it for a whole image.
#include <cstddef>
#include <cstdint>
#include <string>

#include "outside/image/raw_name.h"

namespace qx::sensor {

using image::CaptureTime;
using image::RawBaseName;

CaptureTime LocalCaptureTime();  // now, local time

// A file written, or why it was not.
struct WrittenFile {
  std::string Path;   // empty when the file could not be written (nothing is left behind then)
  std::string Error;  // why, when Path is empty
};

// Writes the bytes into a new file "<folder>\<base><extension>" ("<base>_2<extension>", ...
// when that name is taken).
WrittenFile WriteNewFile(const std::string& folder, const std::string& base, const std::string& extension,
                         const std::uint8_t* data, std::size_t bytes);

// The samples as a raw image file in `folder`.
WrittenFile WriteRawImage(const std::string& folder, const CaptureTime& t, std::uint32_t width, std::uint32_t height,
                          const std::uint8_t* samples, std::size_t bytes);

// The received part of a short frame in `folder`.
WrittenFile WriteIncompleteImage(const std::string& folder, const CaptureTime& t, const std::uint8_t* samples,
                                 std::size_t bytes);

// Creates the folder and the folders above it that are missing; false when it is no folder
// afterwards.
bool MakeFolders(const std::string& folder);

}  // namespace qx::sensor
