/*
 * Hands the finished image to the host as an in-memory TIFF, and reads a TIFF's size back.
 * SaveToMemory measures the TIFF, allocates a block with room for a caller-chosen offset before
 * it, and writes the TIFF there. ReadMemoryInfo parses the header at an offset in such a block.
 */
#include "plugin/controller/image_control_hand_over.h"

#include <cstddef>

namespace qx {

std::int32_t ImageControlHandOver::SaveToMemory(std::int32_t format, std::int32_t bitsPerPixel, std::int32_t,
                                                std::uint32_t offset, std::unique_ptr<PayloadBlock>& block,
                                                std::uint32_t& size) {
  block.reset();
  size = 0;
  if (format != kFileFormatTiff) return image::Code(image::ImageError::UnsupportedTiff);
  std::size_t tiffSize = 0;
  if (const image::ImageError e = image_.TiffSize(bitsPerPixel, labels_, tiffSize); e != image::ImageError::Ok)
    return image::Code(e);
  // Offset and offset plus size must stay within 31 bits; testing by subtraction keeps the sum
  // from wrapping, so offset 0x7fffff00 with tiffSize 0x200 fails.
  if (offset > 0x7fffffffu || tiffSize > 0x7fffffffu - offset) return image::Code(image::ImageError::OutOfMemory);
  auto made = port_.AllocateBlock(static_cast<std::uint32_t>(offset + tiffSize));
  if (!made || !made->Data()) return image::Code(image::ImageError::OutOfMemory);
  if (const image::ImageError e = image_.SaveTiff(bitsPerPixel, labels_, made->Data() + offset, tiffSize);
      e != image::ImageError::Ok)
    return image::Code(e);
  // On any failure the caller gets no block and size 0; the block is passed on only once the TIFF
  // is written.
  block = std::move(made);
  size = static_cast<std::uint32_t>(tiffSize);
  return 0;
}

std::int32_t ImageControlHandOver::ReadMemoryInfo(PayloadBlock& block, std::uint32_t offset, std::uint32_t size,
                                                  std::int32_t& width, std::int32_t& height) {
  if (block.Data() == nullptr) return image::Code(image::ImageError::BadHandle);
  image::TiffInfo info;
  const image::ImageError e = image::ReadTiffInfo(block.Data() + offset, size, info);
  if (e != image::ImageError::Ok) return image::Code(e);
  width = static_cast<std::int32_t>(info.Width);
  height = static_cast<std::int32_t>(info.Height);
  return 0;
}

}  // namespace qx
