#pragma once
// Our image control: holds one greyscale image and does what the image finishing and the
// hand-over ask of it: raw load, crop, copy, region fill, clear, and TIFF file images in memory.
// Plain C++; the global-memory side is in image_memory.h.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/image/bitmap.h"
#include "outside/image/image_error.h"
#include "outside/image/raw_name.h"
#include "outside/image/region.h"
#include "outside/image/sensor_range.h"
#include "outside/image/tiff_codec.h"

namespace qx::image {

// What other components are given to reach the pixels (the enhancement library takes it). It
// stays valid until the image is loaded, cropped, copied into or cleared; nullptr = no image.
using BitmapHandle = const Bitmap*;

struct Rgb {
  std::uint8_t R = 0, G = 0, B = 0;
};

struct Rect {
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

// The grey level a colour stands for (its luma, 0..255), mapped to a bit depth.
std::uint16_t GreyLevel(Rgb colour, int bitsPerPixel);

class Image {
 public:
  // A raw file of the given size whose samples have the given depth, the sensor's 12 bits
  // unless told (see raw_load.h). On failure the image is unchanged.
  ImageError LoadRaw(const std::string& path, std::uint32_t width, std::uint32_t height,
                     int bitsPerPixel = kSensorBits);
  // A raw file whose dimensions come from its name (raw_name.h): the name is parsed once and
  // handed back in `name` (its capture time is the image record's), whether or not the load
  // succeeds. A name without dimensions gives BadDimensions.
  ImageError LoadRawNamed(const std::string& path, RawName& name, int bitsPerPixel = kSensorBits);
  // The first image of a TIFF file image. On failure the image is unchanged.
  ImageError LoadTiff(const std::uint8_t* data, std::size_t size);
  // Takes a bitmap as it is; BadDimensions or BadBitsPerPixel when it does not hold together.
  ImageError Load(Bitmap bitmap);

  bool Loaded() const { return bitmap_ != nullptr; }
  BitmapHandle Handle() const { return bitmap_.get(); }
  std::uint32_t Width() const { return bitmap_ ? bitmap_->Width : 0; }
  std::uint32_t Height() const { return bitmap_ ? bitmap_->Height : 0; }
  // 8, 12 or 16; 0 without an image.
  int BitsPerPixel() const { return bitmap_ ? bitmap_->BitsPerPixel : 0; }
  // The number of grey levels the image can hold: 256, 4096 or 65536; 0 without an image.
  std::uint32_t ColorCount() const { return bitmap_ ? 1u << bitmap_->BitsPerPixel : 0; }

  // Keeps the part of the image within `r`; a rectangle reaching outside is clipped to the
  // image. EmptyRectangle (image unchanged) when nothing is left.
  ImageError Crop(const Rect& r);
  // Becomes a copy of `other` (empty when `other` is).
  void CopyFrom(const Image& other);
  // Paints the region with the grey level of `colour` at this image's bit depth.
  ImageError FillRegion(const Region& region, Rgb colour);
  void Clear();

  // Memory for the samples of a next bitmap. The samples of images this one held before are
  // kept (the two largest), so finishing one image after another (raw samples in one, the
  // finished image in the other) reads and writes memory already in use rather than fresh pages
  // for every image. TakeStorage hands out the larger (empty when there is none); KeepStorage
  // takes memory back that was not used after all.
  SampleVector TakeStorage();
  void KeepStorage(SampleVector samples);

  // The image as a TIFF file image with the given bits per pixel (8, 12 or 16).
  ImageError SaveTiff(int bitsPerPixel, const TiffLabels& labels, std::vector<std::uint8_t>& out) const;
  // The size of that file image, and the file image written into a buffer of exactly that size
  // (see EncodeTiff): the caller decides where it lives.
  ImageError TiffSize(int bitsPerPixel, const TiffLabels& labels, std::size_t& size) const;
  ImageError SaveTiff(int bitsPerPixel, const TiffLabels& labels, std::uint8_t* out, std::size_t size) const;

 private:
  // Owned behind a pointer so that the handle given out never moves with the object.
  std::unique_ptr<Bitmap> bitmap_;
  SampleVector spare_[2];
};

}  // namespace qx::image
