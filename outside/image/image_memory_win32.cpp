/*
 * Moves TIFF file images between byte vectors, Image objects and movable global-memory blocks. The
 * two writers first clear *handle and *size. They allocate a block held by win::GlobalMemory and
 * fill it under a GlobalLockGuard. Only then do they release ownership into *handle, so an early
 * return leaves nothing allocated. The two readers share WithBlock: it checks the handle and its
 * GlobalSize before locking, and gives the callback the locked bytes together with that size. The
 * lock ends when WithBlock returns.
 */
#include "outside/image/image_memory.h"

#include <cstring>

#include "common/win/handles.h"

namespace qx::image {

namespace {

// Runs `use` on the bytes of a locked block; BadHandle or LockFailed when it cannot be reached.
template <typename Use>
ImageError WithBlock(HGLOBAL handle, Use use) {
  if (handle == nullptr) return ImageError::BadHandle;
  const SIZE_T size = GlobalSize(handle);
  // A zero size is refused before locking, so a handle that GlobalSize cannot measure never
  // reaches the parser.
  if (size == 0) return ImageError::BadHandle;
  win::GlobalLockGuard lock(handle);
  if (!lock) return ImageError::LockFailed;
  // The parser gets GlobalSize as its limit, so it never reads past the block.
  return use(static_cast<const std::uint8_t*>(lock.Get()), static_cast<std::size_t>(size));
}

}  // namespace

ImageError BytesToGlobalMemory(const std::vector<std::uint8_t>& bytes, HGLOBAL* handle, std::uint32_t* size) {
  if (handle == nullptr || size == nullptr) return ImageError::BadHandle;
  *handle = nullptr;
  *size = 0;
  // An empty vector is refused before GlobalAlloc is asked for a zero-byte block.
  if (bytes.empty()) return ImageError::NoBitmap;
  win::GlobalMemory block(GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
  if (!block) return ImageError::OutOfMemory;
  {
    win::GlobalLockGuard lock(block.Get());
    if (!lock) return ImageError::LockFailed;
    std::memcpy(lock.Get(), bytes.data(), bytes.size());
  }
  *size = static_cast<std::uint32_t>(bytes.size());
  *handle = block.Release();
  return ImageError::Ok;
}

ImageError SaveToGlobalMemory(const Image& image, int bitsPerPixel, const TiffLabels& labels, HGLOBAL* handle,
                              std::uint32_t* size) {
  if (handle == nullptr || size == nullptr) return ImageError::BadHandle;
  *handle = nullptr;
  *size = 0;
  std::size_t bytes = 0;
  if (const ImageError e = image.TiffSize(bitsPerPixel, labels, bytes); e != ImageError::Ok) return e;
  // The size is handed back as 32 bits, so a file image above 0xFFFFFFFF bytes is refused before
  // any allocation.
  if (bytes > 0xFFFFFFFFu) return ImageError::OutOfMemory;
  // Encoded straight into the block: no copy of the file image on the way.
  win::GlobalMemory block(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!block) return ImageError::OutOfMemory;
  {
    win::GlobalLockGuard lock(block.Get());
    if (!lock) return ImageError::LockFailed;
    if (const ImageError e = image.SaveTiff(bitsPerPixel, labels, static_cast<std::uint8_t*>(lock.Get()), bytes);
        e != ImageError::Ok)
      return e;
  }
  *size = static_cast<std::uint32_t>(bytes);
  *handle = block.Release();
  return ImageError::Ok;
}

ImageError ReadGlobalMemoryInfo(HGLOBAL handle, TiffInfo* info) {
  // The handle itself is checked by WithBlock; here only the output pointer is checked.
  if (info == nullptr) return ImageError::BadHandle;
  return WithBlock(handle,
                   [info](const std::uint8_t* data, std::size_t size) { return ReadTiffInfo(data, size, *info); });
}

ImageError LoadFromGlobalMemory(Image& image, HGLOBAL handle) {
  return WithBlock(handle, [&image](const std::uint8_t* data, std::size_t size) { return image.LoadTiff(data, size); });
}

}  // namespace qx::image
