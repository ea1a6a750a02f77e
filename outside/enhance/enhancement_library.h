#pragma once
// What the plug-in needs of an image-enhancement library: it is made afresh for every image,
// takes the names and bit depth of the image to make, finishes one bitmap (enhanced, or only
// mapped from the sensor's range onto the grey range), stores and reports the parameters of a
// device, and asks its user for parameters through two events. Our library (Enhancer) is one
// implementation; another can take its place.
#include <cstdint>
#include <string>

#include "outside/enhance/enhance_params.h"
#include "outside/image/bitmap.h"
#include "outside/image/image.h"
#include "outside/image/image_error.h"

namespace qx::enhance {

class QXEnhancEvents {
 public:
  virtual ~QXEnhancEvents() = default;
  virtual void DefaultsNeededForDevice(std::int32_t DeviceID) = 0;
  virtual void RegistryValuesEmptyForDevice(std::int32_t DeviceID) = 0;
};

class EnhancementLibrary {
 public:
  virtual ~EnhancementLibrary() = default;
  // Connects the events (nullptr disconnects them). They are raised inside the calls below.
  virtual void Advise(QXEnhancEvents* events) = 0;
  // The names the finished files carry, and the bit depth of the finished image (8, 12, 16).
  virtual void SetNames(const std::string& oemName, const std::string& modelName) = 0;
  virtual void SetBitDepth(std::int16_t bits) = 0;
  // Where a preview goes; empty: none.
  virtual void SetPreviewPath(const std::string& path) = 0;
  // mode in: 0 enhance, 99 only map the sensor's range; out: the mode carried out. finished:
  // the finished image of the same size, empty on failure; it is made in the memory `finished`
  // brings when that is large enough. savePreview in: wanted; out: due (written by the caller
  // after the hand-over).
  virtual image::ImageError EnhanceImage(std::int32_t& mode, image::BitmapHandle& bitmap, image::Bitmap& finished,
                                         bool& savePreview) = 0;
  // Stores one parameter of a device; false when refused (nothing changes then).
  virtual bool SetDeviceValue(std::int32_t DeviceID, std::int32_t number, std::int32_t value) = 0;
  // The complete set the device works with now.
  virtual const DeviceParameters& Parameters(std::int32_t DeviceID) = 0;
};

}  // namespace qx::enhance
