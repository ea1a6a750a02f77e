#pragma once
// A small TIFF codec for greyscale images: baseline, uncompressed, black = 0, in strips.
// The writer produces little-endian files with 8 or 16 bits per sample; a 12-bit image is
// written as 16-bit samples scaled to the full 16-bit range (ConvertSample), so that every
// reader shows it with its true contrast. The reader takes what such files hold, from either
// byte order, and checks every offset, count and size against the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outside/image/bitmap.h"
#include "outside/image/image_error.h"

namespace qx::image {

// The texts a written file carries.
struct TiffLabels {
  std::string DateTime;     // "YYYY:MM:DD HH:MM:SS" (TiffDateTime); left out when empty
  std::string Software;     // the program's name; left out when empty
  std::string Description;  // ImageDescription (what the image is); left out when empty
};

// Pixels per centimetre of a 20 µm pixel pitch, written as the resolution of every file.
inline constexpr std::uint32_t kPixelsPerCm = 500;

struct TiffInfo {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  int BitsPerPixel = 0;    // 8 or 16
  double XResolution = 0;  // 0 when the file gives none
  double YResolution = 0;
  int ResolutionUnit = 2;  // 1 none, 2 inch, 3 centimetre
  std::string DateTime;
  std::string Software;
  std::string Description;
};

// `out` receives the file image; bitsPerPixel 8, 12 or 16 (the samples are converted from the
// bitmap's own depth).
ImageError EncodeTiff(const Bitmap& b, int bitsPerPixel, const TiffLabels& labels, std::vector<std::uint8_t>& out);

// The exact size of the file image EncodeTiff writes for these arguments, with the same checks.
ImageError TiffFileSize(const Bitmap& b, int bitsPerPixel, const TiffLabels& labels, std::size_t& size);
// Writes the file image into `out`, a buffer of exactly TiffFileSize bytes whose content does not
// matter: every byte is written (BadHandle for a null buffer or another size).
ImageError EncodeTiff(const Bitmap& b, int bitsPerPixel, const TiffLabels& labels, std::uint8_t* out, std::size_t size);

// The first image's information, with the same checks as DecodeTiff (the strips included).
ImageError ReadTiffInfo(const std::uint8_t* data, std::size_t size, TiffInfo& info);

// The first image's pixels. `out` (and `info`, when given) change only on success.
ImageError DecodeTiff(const std::uint8_t* data, std::size_t size, Bitmap& out, TiffInfo* info = nullptr);

}  // namespace qx::image
