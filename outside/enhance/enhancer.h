#pragma once
// The enhancement library's core, in plain C++: the members the controller uses, with the
// finished image handed back as a bitmap, ready for the hand-over to encode once (QXEnhanc.h
// puts it into global memory for callers that want the library's block).
//
// Parameters are loaded per device the first time EnhanceImage needs them. When the device has
// no stored parameter at all, the library raises RegistryValuesEmptyForDevice and then
// DefaultsNeededForDevice; the handlers answer with SetDeviceValue, which stores each value.
// Numbers nobody set, and stored values that are not numbers within range, take the table's
// defaults, so processing always runs with a complete set. A device with some values stored
// raises no event. Events are raised inside EnhanceImage, on the caller's thread; the caller
// keeps the object alive until EnhanceImage has returned.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/registry/settings_registry.h"
#include "outside/enhance/enhance_params.h"
#include "outside/enhance/enhancement_library.h"
#include "outside/enhance/parameter_store.h"
#include "outside/image/image.h"
#include "outside/image/sensor_range.h"

namespace qx::enhance {

inline constexpr std::int32_t kModeEnhance = 0;
inline constexpr std::int32_t kModeConvertOnly = 99;
inline constexpr std::uint32_t kPreviewSide = 256;

// "C:\data\20150929_074929_1004_1500.raw" -> "C:\data\20150929_074929_1004_1500_preview.tif"
// (the base name, folder kept, with "_preview.tif"). Whoever removes old raw files removes
// the preview beside each of them too.
std::string PreviewPathFor(const std::string& rawPath);

// An 8-bit preview of `finished` as a TIFF file at `path`; false when it could not be written
// (nothing is left behind then).
bool WritePreviewFile(const image::Bitmap& finished, const std::string& path, const std::string& software);

class Enhancer : public EnhancementLibrary {
 public:
  Enhancer(registry::RegistryBackend& backend, std::string pluginKey);

  void Advise(QXEnhancEvents* events) override { events_ = events; }
  void SetNames(const std::string& oemName, const std::string& modelName) override {
    OEMName = oemName;
    ModelName = modelName;
  }
  void SetBitDepth(std::int16_t bits) override { BitDepth = bits; }
  void SetPreviewPath(const std::string& path) override { PreviewPath = path; }

  std::string OEMName;  // written as the Software of the files made
  std::string ModelName;
  std::int16_t BitDepth = 16;  // of the finished image: 8, 12 or 16
  std::int32_t DeviceID = 0;   // whose parameters are used; the plug-in leaves it at 0
  std::string PreviewPath;     // where the preview is written; empty: no preview
  // The levels of the input that are dark (no dose) and white (full dose): what both modes map
  // onto the grey range. The sensors' corrected frames unless the caller knows better.
  image::SensorRange Range = image::kCorrectedFrameRange;

  // mode in: 0 enhance, 99 only map the sensor's range linearly onto BitDepth (more dose
  // darker, nothing else done); out: the mode carried out, unchanged on failure. bitmap: the
  // image to work on, unchanged. finished: the finished image of the same width and height at
  // BitDepth, empty on failure. savePreview in: a preview is wanted; out: whether one is due
  // (wanted, PreviewPath set and the image finished): the caller writes it with WritePreview
  // once the image has been handed over, so the host does not wait for it.
  image::ImageError EnhanceImage(std::int32_t& mode, image::BitmapHandle& bitmap, image::Bitmap& finished,
                                 bool& savePreview) override;

  // Writes the preview of a finished image to PreviewPath (an 8-bit TIFF file whose longer
  // side is at most kPreviewSide pixels); false when there is nowhere to write it or it failed.
  bool WritePreview(const image::Bitmap& finished) const;

  // Stores one parameter of a device. Unknown numbers and values out of range are refused
  // (false) and change nothing; a value that cannot be written is still used for this object.
  bool SetDeviceValue(std::int32_t DeviceID, std::int32_t number, std::int32_t value) override;

  // The complete set the device works with now (loads it, raising the events, when needed).
  const DeviceParameters& Parameters(std::int32_t DeviceID) override;

 private:
  ParameterStore store_;
  QXEnhancEvents* events_ = nullptr;
  std::map<std::int32_t, DeviceParameters> loaded_;
};

}  // namespace qx::enhance
