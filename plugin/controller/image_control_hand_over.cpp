#include "plugin/controller/image_control_hand_over.h"

#include <cstring>
#include <vector>

namespace qx {

std::int32_t ImageControlHandOver::SaveToMemory(std::int32_t format, std::int32_t bitsPerPixel, std::int32_t,
                                                std::unique_ptr<PayloadBlock>& block, std::uint32_t& size) {
  block.reset();
  size = 0;
  if (format != kFileFormatTiff) return image::Code(image::ImageError::UnsupportedTiff);
  std::vector<std::uint8_t> tiff;
  const image::ImageError e = image_.SaveTiff(bitsPerPixel, labels_, tiff);
  if (e != image::ImageError::Ok) return image::Code(e);
  if (tiff.size() > 0x7fffffffu) return image::Code(image::ImageError::OutOfMemory);
  auto made = port_.AllocateBlock(static_cast<std::uint32_t>(tiff.size()));
  if (!made || !made->Data()) return image::Code(image::ImageError::OutOfMemory);
  std::memcpy(made->Data(), tiff.data(), tiff.size());
  block = std::move(made);
  size = static_cast<std::uint32_t>(tiff.size());
  return 0;
}

std::int32_t ImageControlHandOver::ReadMemoryInfo(PayloadBlock& block, std::uint32_t size, std::int32_t& width,
                                                  std::int32_t& height) {
  image::TiffInfo info;
  const image::ImageError e = image::ReadTiffInfo(block.Data(), size, info);
  if (e != image::ImageError::Ok) return image::Code(e);
  width = static_cast<std::int32_t>(info.Width);
  height = static_cast<std::int32_t>(info.Height);
  return 0;
}

}  // namespace qx
