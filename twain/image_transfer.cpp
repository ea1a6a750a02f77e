/*
 * Builds the byte forms a transfer hands out from a finished grey image. MakeDib writes a 40-byte
 * header, a 256-entry grey palette and bottom-up rows padded to 4 bytes, and MakeBmpFile puts a
 * 14-byte file header in front of that DIB. AppendGreyRows writes unpadded rows at 8 or 16 bits
 * for the DIB and for buffered transfers, and ValidTransferPath checks a file name the application
 * supplies before it is kept.
 */
#include "twain/image_transfer.h"

#include <cstring>

namespace qx::twain {

namespace {

// Always little-endian, whatever the host: the low byte first, and Put32 writes the low half
// first.
void Put16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t v) {
  Put16(at, v & 0xffff);
  Put16(at + 2, v >> 16);
}

}  // namespace

// Rounds up to a multiple of 4, as every DIB row must be: width 10 gives 12, and width 12 stays
// 12.
std::uint32_t DibRowBytes(std::uint32_t width) { return (width + 3) & ~3u; }

std::vector<std::uint8_t> MakeDib(const image::Bitmap& image, std::uint32_t pixelsPerMetre) {
  const std::uint32_t row = DibRowBytes(image.Width);
  const std::uint32_t pixels = row * image.Height;
  // Zero-filled, so the padding at each row's end and the fourth byte of each palette entry stay
  // 0.
  std::vector<std::uint8_t> dib(kDibHeaderSize + kGreyPaletteSize + std::size_t{pixels}, 0);
  std::uint8_t* h = dib.data();
  Put32(h, kDibHeaderSize);
  Put32(h + 4, image.Width);
  Put32(h + 8, image.Height);  // positive: bottom-up
  Put16(h + 12, 1);
  Put16(h + 14, 8);
  Put32(h + 16, 0);  // BI_RGB
  Put32(h + 20, pixels);
  Put32(h + 24, pixelsPerMetre);
  Put32(h + 28, pixelsPerMetre);
  Put32(h + 32, 256);
  Put32(h + 36, 0);
  std::uint8_t* palette = h + kDibHeaderSize;
  // Entry i has blue, green and red all equal to i, so pixel value i shows as grey level i.
  for (std::uint32_t i = 0; i < 256; ++i) {
    palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = static_cast<std::uint8_t>(i);
  }
  std::uint8_t* bits = palette + kGreyPaletteSize;
  // DIB row y holds image row Height - 1 - y, so the first row stored is the image's bottom row,
  // as the positive height in the header requires.
  for (std::uint32_t y = 0; y < image.Height; ++y)
    AppendGreyRows(image, 8, image.Height - 1 - y, 1, bits + std::size_t{y} * row);
  return dib;
}

std::vector<std::uint8_t> MakeBmpFile(const image::Bitmap& image, std::uint32_t pixelsPerMetre) {
  const std::vector<std::uint8_t> dib = MakeDib(image, pixelsPerMetre);
  std::vector<std::uint8_t> file(kBmpFileHeaderSize + dib.size());
  file[0] = 'B';
  file[1] = 'M';
  Put32(&file[2], static_cast<std::uint32_t>(file.size()));
  // Pixel data starts after both headers and the palette: 14 + 40 + 1024 = 1078 bytes in.
  Put32(&file[10], kBmpFileHeaderSize + kDibHeaderSize + kGreyPaletteSize);
  std::memcpy(&file[kBmpFileHeaderSize], dib.data(), dib.size());
  return file;
}

std::uint32_t GreyRowBytes(std::uint32_t width, int bits) { return width * (bits == 16 ? 2u : 1u); }

void AppendGreyRows(const image::Bitmap& image, int bits, std::uint32_t first, std::uint32_t count, std::uint8_t* out) {
  // Stops at the image's last row, so a count past the end writes only the rows that exist; out
  // advances 1 or 2 bytes per pixel.
  for (std::uint32_t y = first; y < first + count && y < image.Height; ++y) {
    const std::uint16_t* row = image.Samples.data() + std::size_t{y} * image.Width;
    for (std::uint32_t x = 0; x < image.Width; ++x) {
      const std::uint16_t v = image::ConvertSample(row[x], image.BitsPerPixel, bits == 16 ? 16 : 8);
      if (bits == 16) {
        Put16(out, v);
        out += 2;
      } else {
        *out++ = static_cast<std::uint8_t>(v);
      }
    }
  }
}

bool ValidTransferPath(const char* path, std::size_t capacity, std::string& out) {
  if (!path) return false;
  // The terminator must lie within capacity, so a buffer with no zero byte is refused rather than
  // read past.
  const void* end = std::memchr(path, '\0', capacity);
  if (!end) return false;
  const std::string p(path, static_cast<const char*>(end));
  if (p.empty()) return false;
  for (unsigned char ch : p)
    if (ch < 32 || std::strchr("<>\"|?*", ch)) return false;
  // A colon only after a drive letter (another would name a stream or a device).
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] == ':' && i != 1) return false;
  // A trailing separator names a folder, not a file.
  if (p.back() == '\\' || p.back() == '/') return false;
  out = p;
  return true;
}

}  // namespace qx::twain
