#pragma once
// Our enhancement library as the plug-in creates it for each image: the core (enhancer.h) with
// the finished image returned as a TIFF file image in a new movable global-memory block, and
// its parameters kept in the registry below the plug-in's key.
#include <windows.h>

#include "outside/enhance/enhancer.h"

namespace qx::enhance {

class QXEnhanc : public Enhancer {
 public:
  // Parameters in the system registry (32-bit view, machine values).
  explicit QXEnhanc(std::string pluginKey);
  QXEnhanc(registry::RegistryBackend& backend, std::string pluginKey) : Enhancer(backend, std::move(pluginKey)) {}

  using Enhancer::EnhanceImage;
  // As Enhancer::EnhanceImage, for callers that want the library's block: memory receives the
  // finished image as a TIFF file image in a new block (the caller frees it with GlobalFree),
  // or 0 on failure; the preview, when due, is written before it returns (savePreview out:
  // whether it was). The plug-in uses the core's bitmap instead and writes the preview later.
  image::ImageError EnhanceImage(std::int32_t& mode, image::BitmapHandle& bitmap, HGLOBAL& memory, bool& savePreview);
};

}  // namespace qx::enhance
