#include "outside/enhance/QXEnhanc.h"

#include "common/registry/win32_registry.h"
#include "outside/image/image_memory.h"

namespace qx::enhance {

QXEnhanc::QXEnhanc(std::string pluginKey) : Enhancer(registry::SystemRegistry(), std::move(pluginKey)) {}

image::ImageError QXEnhanc::EnhanceImage(std::int32_t& mode, image::BitmapHandle& bitmap, HGLOBAL& memory,
                                         bool& savePreview) {
  memory = nullptr;
  std::vector<std::uint8_t> tiff;
  if (const auto e = Enhancer::EnhanceImage(mode, bitmap, tiff, savePreview); e != image::ImageError::Ok) return e;
  std::uint32_t size = 0;
  return image::BytesToGlobalMemory(tiff, &memory, &size);
}

}  // namespace qx::enhance
