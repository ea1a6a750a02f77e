// libFuzzer target: the TIFF reader over any bytes. Whatever it accepts must survive a write
// and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "outside/image/tiff_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The data in a buffer of exactly its size, so that a read past it is caught.
  std::vector<std::uint8_t> block(data, data + size);
  qx::image::TiffInfo info;
  const auto infoResult = qx::image::ReadTiffInfo(block.data(), block.size(), info);
  qx::image::Bitmap bitmap;
  const auto result = qx::image::DecodeTiff(block.data(), block.size(), bitmap);
  if (result != infoResult) std::abort();
  if (result != qx::image::ImageError::Ok) return 0;

  std::vector<std::uint8_t> again;
  if (qx::image::EncodeTiff(bitmap, bitmap.BitsPerPixel, {}, again) != qx::image::ImageError::Ok) std::abort();
  qx::image::Bitmap back;
  if (qx::image::DecodeTiff(again.data(), again.size(), back) != qx::image::ImageError::Ok) std::abort();
  if (back.Samples != bitmap.Samples || back.Width != bitmap.Width) std::abort();
  return 0;
}
