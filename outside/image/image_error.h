#pragma once
// The one closed set of results of the image control and the TIFF codec. 0 is success; every
// other value names what went wrong, so a caller can report it without guessing.
#include <cstdint>

namespace qx::image {

enum class ImageError : std::int32_t {
  Ok = 0,
  NoBitmap = 1,          // the control holds no image
  BadDimensions = 2,     // zero, negative or absurd width or height
  BadBitsPerPixel = 3,   // not 8, 12 or 16
  FileNotFound = 4,      // the raw file cannot be opened
  FileTooShort = 5,      // the raw file holds fewer samples than its dimensions promise
  FileReadFailed = 6,    // the raw file could not be read
  EmptyRectangle = 7,    // a crop that leaves nothing
  OutOfMemory = 8,       // a global-memory block could not be allocated
  LockFailed = 9,        // a global-memory block could not be locked
  NotTiff = 10,          // the data does not start with a TIFF header
  CorruptTiff = 11,      // offsets, counts or sizes point outside the data or contradict each other
  UnsupportedTiff = 12,  // a valid TIFF of a kind this codec does not read (compressed, colour, ...)
  BadHandle = 13,        // a null or unusable global-memory handle
  BadMode = 14,          // an enhancement mode other than 0 (enhance) and 99 (convert only)
};

// "NotTiff" and so on; "Unknown" for a value outside the set.
const char* ImageErrorName(ImageError e);

inline std::int32_t Code(ImageError e) { return static_cast<std::int32_t>(e); }

}  // namespace qx::image
