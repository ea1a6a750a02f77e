// libFuzzer target: the raw file-name parser over any text. What it finds must be a real date
// and sane dimensions, and the name written from them must parse back to the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "outside/image/raw_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const qx::image::RawName name = qx::image::ParseRawName(path);
  if (name.Width.has_value() != name.Height.has_value()) std::abort();
  if (name.Width && (*name.Width < 1 || *name.Width > 65535 || *name.Height < 1 || *name.Height > 65535)) std::abort();
  if (name.Time && !qx::image::IsValid(*name.Time)) std::abort();
  if (name.Time && name.Width) {
    const auto again = qx::image::ParseRawName(qx::image::RawBaseName(*name.Time, *name.Width, *name.Height) + ".raw");
    if (!again.Time || qx::image::FormatDateTime(*again.Time) != qx::image::FormatDateTime(*name.Time) ||
        again.Width != name.Width || again.Height != name.Height)
      std::abort();
  }
  return 0;
}
