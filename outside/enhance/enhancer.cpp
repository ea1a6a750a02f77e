/*
 * Caches each device's parameters in loaded_, loaded once from store_. When the registry holds
 * none, it raises events whose handlers can set defaults. EnhanceImage checks its input, then
 * either enhances with the device's parameters or only maps the sensor range into finished.
 * Previews are written apart from that, as 8-bit TIFFs.
 */
#include "outside/enhance/enhancer.h"

#include <cstdio>
#include <memory>

#include "outside/enhance/processing.h"
#include "outside/image/raw_name.h"

namespace qx::enhance {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// A short write or a failed close removes the partial file. The pointer is released before fclose,
// so the deleter does not close it a second time.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  const bool closed = std::fclose(f.release()) == 0;
  if (written && closed) return true;
  std::remove(path.c_str());
  return false;
}

}  // namespace

// The folder keeps its trailing separator; a path without one gets no folder.
std::string PreviewPathFor(const std::string& rawPath) {
  const auto slash = rawPath.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : rawPath.substr(0, slash + 1);
  return folder + image::BaseName(rawPath) + "_preview.tif";
}

Enhancer::Enhancer(registry::RegistryBackend& backend, std::string pluginKey) : store_(backend, std::move(pluginKey)) {}

const DeviceParameters& Enhancer::Parameters(std::int32_t deviceId) {
  auto it = loaded_.find(deviceId);
  if (it != loaded_.end()) return it->second;
  const LoadedParameters stored = store_.Load(deviceId);
  // Handlers call SetDeviceValue, which finds the entry and updates it.
  loaded_[deviceId] = stored.Values;
  if (stored.Stored == 0 && events_) {
    events_->RegistryValuesEmptyForDevice(deviceId);
    events_->DefaultsNeededForDevice(deviceId);
  }
  // A std::map reference stays valid when later devices are inserted.
  return loaded_[deviceId];
}

bool Enhancer::SetDeviceValue(std::int32_t deviceId, std::int32_t number, std::int32_t value) {
  const ParameterInfo* p = FindParameter(number);
  // A device not yet loaded is only written to the store; its values are read from there on first
  // use.
  if (!p || value < p->Min || value > p->Max) return false;
  auto it = loaded_.find(deviceId);
  if (it != loaded_.end()) it->second.Set(number, value);
  store_.Save(deviceId, number, value);
  return true;
}

image::ImageError Enhancer::EnhanceImage(std::int32_t& mode, image::BitmapHandle& bitmap, image::Bitmap& finished,
                                         bool& savePreview) {
  // Nothing until the image is made; the memory `finished` has is kept for it.
  finished.Width = finished.Height = 0;
  // clear keeps the capacity, so a reused finished bitmap needs no new allocation.
  finished.Samples.clear();
  const bool previewWanted = savePreview;
  // Reset first, so every failure return reports no preview due.
  savePreview = false;
  if (bitmap == nullptr) return image::ImageError::NoBitmap;
  if (!image::ValidBitsPerPixel(BitDepth) || !image::ValidBitsPerPixel(bitmap->BitsPerPixel))
    return image::ImageError::BadBitsPerPixel;
  // The sample count must equal width times height, computed in size_t.
  if (!image::ValidDimensions(bitmap->Width, bitmap->Height) ||
      bitmap->Samples.size() != std::size_t(bitmap->Width) * bitmap->Height)
    return image::ImageError::BadDimensions;
  if (mode != kModeEnhance && mode != kModeConvertOnly) return image::ImageError::BadMode;

  // Parameters may load the device here and raise its events during this call.
  if (mode == kModeEnhance)
    EnhanceBitmap(*bitmap, Parameters(DeviceID), BitDepth, Range, finished);
  else
    MapSensorRange(*bitmap, Range, BitDepth, finished);
  savePreview = previewWanted && !PreviewPath.empty();
  return image::ImageError::Ok;
}

bool Enhancer::WritePreview(const image::Bitmap& finished) const {
  return !PreviewPath.empty() && WritePreviewFile(finished, PreviewPath, OEMName);
}

bool WritePreviewFile(const image::Bitmap& finished, const std::string& path, const std::string& software) {
  // An empty image or an empty path writes no file.
  if (finished.Samples.empty() || path.empty()) return false;
  image::TiffLabels labels;
  labels.Software = software;
  std::vector<std::uint8_t> preview;
  return image::EncodeTiff(MakePreview(finished, kPreviewSide), 8, labels, preview) == image::ImageError::Ok &&
         WriteFile(path, preview);
}

}  // namespace qx::enhance
