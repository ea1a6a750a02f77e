#pragma once
// The finished image in the forms a transfer hands it out: a device-independent bitmap (the
// native transfer, 8 bits with a grey palette, rows from the bottom, each padded to 4 bytes), a
// BMP file, grey rows for buffered transfers (8 bits, or 16 bits little-endian), and a TIFF
// file by the image library's own encoder.
#include <cstdint>
#include <string>
#include <vector>

#include "outside/image/bitmap.h"

namespace qx::twain {

inline constexpr std::uint32_t kDibHeaderSize = 40;
inline constexpr std::uint32_t kGreyPaletteSize = 256 * 4;
inline constexpr std::uint32_t kBmpFileHeaderSize = 14;

// Bytes of one row of a DIB of `width` 8-bit pixels.
std::uint32_t DibRowBytes(std::uint32_t width);
// The DIB: header, palette, rows. `pixelsPerMetre` goes into the header.
std::vector<std::uint8_t> MakeDib(const image::Bitmap& image, std::uint32_t pixelsPerMetre);
// A BMP file of the same DIB.
std::vector<std::uint8_t> MakeBmpFile(const image::Bitmap& image, std::uint32_t pixelsPerMetre);

// Bytes of one unpadded grey row of `bits` (8 or 16) per pixel.
std::uint32_t GreyRowBytes(std::uint32_t width, int bits);
// Rows [first, first + count) from the top, at `bits` per pixel, appended to `out`.
void AppendGreyRows(const image::Bitmap& image, int bits, std::uint32_t first, std::uint32_t count, std::uint8_t* out);

// False when `path` cannot be a file name for a transfer: empty, not terminated within the
// buffer (`capacity`), or carrying control characters or characters no Windows file name holds.
bool ValidTransferPath(const char* path, std::size_t capacity, std::string& out);

}  // namespace qx::twain
