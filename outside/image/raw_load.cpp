#include "outside/image/raw_load.h"

#include <cstdio>
#include <memory>

namespace qx::image {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

ImageError LoadRawFile(const std::string& path, std::uint32_t width, std::uint32_t height, Bitmap& out,
                       int bitsPerPixel) {
  if (!ValidBitsPerPixel(bitsPerPixel)) return ImageError::BadBitsPerPixel;
  if (!ValidDimensions(width, height)) return ImageError::BadDimensions;
  UniqueFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return ImageError::FileNotFound;

  const std::size_t count = std::size_t(width) * height;
  // A file shorter than its name promises is refused before any memory is taken for it.
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return ImageError::FileReadFailed;
  const long length = std::ftell(file.get());
  if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return ImageError::FileReadFailed;
  if (static_cast<unsigned long>(length) < count * 2) return ImageError::FileTooShort;
  std::vector<std::uint8_t> bytes(count * 2);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (got != bytes.size()) return std::ferror(file.get()) ? ImageError::FileReadFailed : ImageError::FileTooShort;

  Bitmap b;
  b.Width = width;
  b.Height = height;
  b.BitsPerPixel = bitsPerPixel;
  b.Samples.resize(count);
  const unsigned top = MaxSample(bitsPerPixel);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned v = bytes[2 * i] | (unsigned(bytes[2 * i + 1]) << 8);
    b.Samples[i] = static_cast<std::uint16_t>(v < top ? v : top);
  }
  out = std::move(b);
  return ImageError::Ok;
}

}  // namespace qx::image
