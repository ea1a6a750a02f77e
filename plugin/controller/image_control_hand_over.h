#pragma once
// The controller's image control as the hand-over sees it: the finished image saved as a TIFF
// file image into a new memory block of the host port (a movable global-memory block in the
// program), labelled with its capture time and the program's name. The TIFF is encoded straight
// into the block, behind the room left for the message header: the image is written once.
#include <string>

#include "outside/image/image.h"
#include "plugin/protocol/hand_over_source.h"
#include "plugin/protocol/host_port.h"

namespace qx {

class ImageControlHandOver : public HandOverImage {
 public:
  ImageControlHandOver(const image::Image& image, HostPort& port, image::TiffLabels labels)
      : image_(image), port_(port), labels_(std::move(labels)) {}

  bool HasBitmap() const override { return image_.Loaded(); }
  std::int32_t Width() const override { return static_cast<std::int32_t>(image_.Width()); }
  std::int32_t Height() const override { return static_cast<std::int32_t>(image_.Height()); }
  std::int32_t BitsPerPixel() const override { return image_.BitsPerPixel(); }
  std::int32_t SaveToMemory(std::int32_t format, std::int32_t bitsPerPixel, std::int32_t quality, std::uint32_t offset,
                            std::unique_ptr<PayloadBlock>& block, std::uint32_t& size) override;
  std::int32_t ReadMemoryInfo(PayloadBlock& block, std::uint32_t offset, std::uint32_t size, std::int32_t& width,
                              std::int32_t& height) override;

 private:
  const image::Image& image_;
  HostPort& port_;
  image::TiffLabels labels_;
};

}  // namespace qx
