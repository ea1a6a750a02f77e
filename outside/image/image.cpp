#include "outside/image/image.h"

#include <algorithm>
#include <cstring>

#include "outside/image/raw_load.h"

namespace qx::image {

std::uint16_t GreyLevel(Rgb c, int bitsPerPixel) {
  const unsigned luma = (299u * c.R + 587u * c.G + 114u * c.B + 500u) / 1000u;
  return ConvertSample(static_cast<std::uint16_t>(luma), 8, bitsPerPixel);
}

ImageError Image::LoadRaw(const std::string& path, std::uint32_t width, std::uint32_t height, int bitsPerPixel) {
  Bitmap b;
  SampleVector storage = TakeStorage();
  const ImageError e = LoadRawFile(path, width, height, b, bitsPerPixel, storage);
  if (e != ImageError::Ok) {
    KeepStorage(std::move(storage));
    return e;
  }
  return Load(std::move(b));
}

ImageError Image::LoadRawNamed(const std::string& path, RawName& name, int bitsPerPixel) {
  name = ParseRawName(path);
  if (!name.Width || !name.Height) return ImageError::BadDimensions;
  return LoadRaw(path, *name.Width, *name.Height, bitsPerPixel);
}

ImageError Image::LoadTiff(const std::uint8_t* data, std::size_t size) {
  Bitmap b;
  const ImageError e = DecodeTiff(data, size, b);
  if (e != ImageError::Ok) return e;
  return Load(std::move(b));
}

ImageError Image::Load(Bitmap b) {
  if (!ValidBitsPerPixel(b.BitsPerPixel)) return ImageError::BadBitsPerPixel;
  if (!ValidDimensions(b.Width, b.Height) || b.Samples.size() != std::size_t(b.Width) * b.Height)
    return ImageError::BadDimensions;
  auto loaded = std::make_unique<Bitmap>(std::move(b));
  if (bitmap_) KeepStorage(std::move(bitmap_->Samples));
  bitmap_ = std::move(loaded);
  return ImageError::Ok;
}

void Image::Clear() {
  if (bitmap_) KeepStorage(std::move(bitmap_->Samples));
  bitmap_.reset();
}

SampleVector Image::TakeStorage() {
  SampleVector& larger = spare_[0].capacity() >= spare_[1].capacity() ? spare_[0] : spare_[1];
  SampleVector taken;
  taken.swap(larger);
  return taken;
}

void Image::KeepStorage(SampleVector samples) {
  SampleVector& smaller = spare_[0].capacity() <= spare_[1].capacity() ? spare_[0] : spare_[1];
  if (samples.capacity() > smaller.capacity()) smaller.swap(samples);
}

ImageError Image::Crop(const Rect& r) {
  if (!bitmap_) return ImageError::NoBitmap;
  const std::int64_t left = std::max<std::int64_t>(r.Left, 0);
  const std::int64_t top = std::max<std::int64_t>(r.Top, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(r.Left) + r.Width, bitmap_->Width);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(r.Top) + r.Height, bitmap_->Height);
  if (right <= left || bottom <= top) return ImageError::EmptyRectangle;

  // In place: each kept row moves to its new place, never behind where it came from, so the
  // rows are moved in order; no second image is made.
  Bitmap& b = *bitmap_;
  const std::size_t width = static_cast<std::size_t>(right - left);
  std::uint16_t* samples = b.Samples.data();
  for (std::int64_t y = top; y < bottom; ++y) {
    const std::uint16_t* from = samples + std::size_t(y) * b.Width + std::size_t(left);
    std::uint16_t* to = samples + std::size_t(y - top) * width;
    if (from != to) std::memmove(to, from, width * sizeof(std::uint16_t));
  }
  b.Width = static_cast<std::uint32_t>(width);
  b.Height = static_cast<std::uint32_t>(bottom - top);
  b.Samples.resize(width * b.Height);
  return ImageError::Ok;
}

void Image::CopyFrom(const Image& other) {
  if (&other == this) return;
  bitmap_ = other.bitmap_ ? std::make_unique<Bitmap>(*other.bitmap_) : nullptr;
}

ImageError Image::FillRegion(const Region& region, Rgb colour) {
  if (!bitmap_) return ImageError::NoBitmap;
  image::FillRegion(*bitmap_, region, GreyLevel(colour, bitmap_->BitsPerPixel));
  return ImageError::Ok;
}

ImageError Image::SaveTiff(int bitsPerPixel, const TiffLabels& labels, std::vector<std::uint8_t>& out) const {
  if (!bitmap_) return ImageError::NoBitmap;
  return EncodeTiff(*bitmap_, bitsPerPixel, labels, out);
}

ImageError Image::TiffSize(int bitsPerPixel, const TiffLabels& labels, std::size_t& size) const {
  if (!bitmap_) return ImageError::NoBitmap;
  return TiffFileSize(*bitmap_, bitsPerPixel, labels, size);
}

ImageError Image::SaveTiff(int bitsPerPixel, const TiffLabels& labels, std::uint8_t* out, std::size_t size) const {
  if (!bitmap_) return ImageError::NoBitmap;
  return EncodeTiff(*bitmap_, bitsPerPixel, labels, out, size);
}

}  // namespace qx::image
