/*
 * The constructor ties the core to the system registry. EnhanceImage runs the core, encodes its
 * bitmap as a TIFF at BitDepth labelled with OEMName, and copies that into a global block. Only
 * after that does it write the preview.
 */
#include "outside/enhance/QXEnhanc.h"

#include "common/registry/win32_registry.h"
#include "outside/image/image_memory.h"

namespace qx::enhance {

QXEnhanc::QXEnhanc(std::string pluginKey) : Enhancer(registry::SystemRegistry(), std::move(pluginKey)) {}

image::ImageError QXEnhanc::EnhanceImage(std::int32_t& mode, image::BitmapHandle& bitmap, HGLOBAL& memory,
                                         bool& savePreview) {
  memory = nullptr;
  image::Bitmap finished;
  // A copy, because the core resets the flag and reports whether a preview is due.
  bool previewDue = savePreview;
  if (const auto e = Enhancer::EnhanceImage(mode, bitmap, finished, previewDue); e != image::ImageError::Ok) {
    savePreview = false;
    return e;
  }
  image::TiffLabels labels;
  labels.Software = OEMName;
  std::vector<std::uint8_t> tiff;
  if (const auto e = image::EncodeTiff(finished, BitDepth, labels, tiff); e != image::ImageError::Ok) {
    savePreview = false;
    return e;
  }
  std::uint32_t size = 0;
  const image::ImageError e = image::BytesToGlobalMemory(tiff, &memory, &size);
  // True only when the block was made, a preview was due and writing it succeeded.
  savePreview = e == image::ImageError::Ok && previewDue && WritePreview(finished);
  return e;
}

}  // namespace qx::enhance
