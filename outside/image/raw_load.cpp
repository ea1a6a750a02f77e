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
  SampleVector storage;
  return LoadRawFile(path, width, height, out, bitsPerPixel, storage);
}

ImageError LoadRawFile(const std::string& path, std::uint32_t width, std::uint32_t height, Bitmap& out,
                       int bitsPerPixel, SampleVector& storage) {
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
  // The words are read straight into the samples and put into host order and range in place.
  storage.resize(count);
  const std::size_t got = std::fread(storage.data(), 2, count, file.get());
  if (got != count) return std::ferror(file.get()) ? ImageError::FileReadFailed : ImageError::FileTooShort;
  const std::uint16_t top = MaxSample(bitsPerPixel);
  std::uint16_t* p = storage.data();
  for (std::size_t i = 0; i < count; ++i) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p + i);
    const std::uint16_t v = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));  // low byte first
    p[i] = v < top ? v : top;
  }
  out.Width = width;
  out.Height = height;
  out.BitsPerPixel = bitsPerPixel;
  out.Samples.swap(storage);
  return ImageError::Ok;
}

}  // namespace qx::image
