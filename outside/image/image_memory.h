#pragma once
// TIFF file images in movable global-memory blocks: what the hand-over sends and what the
// enhancement library returns. Every function answers 0 (ImageError::Ok) on success.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "outside/image/image.h"

namespace qx::image {

// A new movable block holding `bytes`; the caller frees it with GlobalFree.
ImageError BytesToGlobalMemory(const std::vector<std::uint8_t>& bytes, HGLOBAL* handle, std::uint32_t* size);

// Saves the image as a TIFF file image with the given bits per pixel into a new movable block.
// On failure *handle is 0 and nothing is left allocated.
ImageError SaveToGlobalMemory(const Image& image, int bitsPerPixel, const TiffLabels& labels, HGLOBAL* handle,
                              std::uint32_t* size);

// The image information of such a block. The block is read only within GlobalSize.
ImageError ReadGlobalMemoryInfo(HGLOBAL handle, TiffInfo* info);

// Loads the first image of such a block; the image is unchanged on failure. The block stays
// the caller's.
ImageError LoadFromGlobalMemory(Image& image, HGLOBAL handle);

}  // namespace qx::image
