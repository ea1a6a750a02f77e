#pragma once
// What the image hand-over needs of the image control that holds the finished image: whether a
// bitmap is loaded, its size and bits per pixel, saving it as a file image into a new memory
// block, and reading the image information of such a block.
#include <cstdint>
#include <memory>

#include "plugin/protocol/command_queue.h"

namespace qx {

inline constexpr std::int32_t kFileFormatTiff = 3;

class HandOverImage {
 public:
  virtual ~HandOverImage() = default;
  virtual bool HasBitmap() const = 0;
  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  virtual std::int32_t BitsPerPixel() const = 0;
  // Saves the bitmap into a new memory block as a file image of `format` with the given bits
  // per pixel and quality factor. The file image starts at `offset`: the bytes in front of it are
  // room for the message header, so that the block can go to the host as it is (their content
  // is left to the caller). 0 on success (block set; size = the file image's size), otherwise an
  // error code.
  virtual std::int32_t SaveToMemory(std::int32_t format, std::int32_t bitsPerPixel, std::int32_t quality,
                                    std::uint32_t offset, std::unique_ptr<PayloadBlock>& block,
                                    std::uint32_t& size) = 0;
  // The width and height of the first image of such a block (the file image of `size` bytes at
  // `offset`). 0 on success.
  virtual std::int32_t ReadMemoryInfo(PayloadBlock& block, std::uint32_t offset, std::uint32_t size,
                                      std::int32_t& width, std::int32_t& height) = 0;
};

}  // namespace qx
