// TIFF file images in global memory, as the hand-over and the enhancement library use them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "common/win/handles.h"
#include "outside/image/image_memory.h"
#include "tests/image/test_images.h"

namespace qx::image {
namespace {

TEST(ImageMemory, SavesReadsAndLoadsAMovableBlock) {
  Image image;
  ASSERT_EQ(image.Load(testing::Gradient(40, 30, 16)), ImageError::Ok);
  for (int bits : {8, 12, 16}) {
    HGLOBAL handle = nullptr;
    std::uint32_t size = 0;
    // The three labels are the date and time, the software and the description; the call returns
    // the block's handle and the byte size of the TIFF file image written into it.
    ASSERT_EQ(SaveToGlobalMemory(image, bits, {"2015:09:29 07:49:29", "QRT4400X Plugin", ""}, &handle, &size),
              ImageError::Ok);
    win::GlobalMemory owner;
    ASSERT_NE(handle, nullptr);
    // A clear discarded flag means the block still has its memory.
    EXPECT_EQ(GlobalFlags(handle) & GMEM_DISCARDED, 0u);
    // A movable block: its handle is not its address, and locking it yields the address.
    {
      win::GlobalLockGuard lock(handle);
      ASSERT_TRUE(lock);
      // For a movable block the locked address differs from the handle.
      EXPECT_NE(lock.Get(), static_cast<void*>(handle));
      // GlobalHandle maps the locked address back to the same handle.
      EXPECT_EQ(GlobalHandle(lock.Get()), handle);
    }
    // The block may be larger than the file image, so only a lower bound on its size is checked.
    EXPECT_GE(GlobalSize(handle), size);

    TiffInfo info;
    ASSERT_EQ(ReadGlobalMemoryInfo(handle, &info), ImageError::Ok);
    EXPECT_EQ(info.Width, 40u);
    EXPECT_EQ(info.Height, 30u);
    // 8 bits stay 8; 12 and 16 bits both come back as 16.
    EXPECT_EQ(info.BitsPerPixel, bits == 8 ? 8 : 16);
    EXPECT_EQ(info.DateTime, "2015:09:29 07:49:29");

    Image back;
    ASSERT_EQ(LoadFromGlobalMemory(back, handle), ImageError::Ok);
    EXPECT_EQ(back.Width(), 40u);
    EXPECT_EQ(back.Height(), 30u);
    // Both sides are compared at the saved depth, so the low bits that an 8-bit save drops do not
    // count as a difference.
    for (std::size_t i = 0; i < 40 * 30; ++i)
      ASSERT_EQ(ConvertSample(back.Handle()->Samples[i], back.BitsPerPixel(), bits),
                ConvertSample(image.Handle()->Samples[i], 16, bits));
    // GlobalFree returns null when it succeeds.
    EXPECT_EQ(GlobalFree(handle), nullptr);
  }
}

TEST(ImageMemory, RefusesWhatIsNoImage) {
  Image empty;
  // Non-null junk and a non-zero size, so the checks below show that a refused save resets both
  // outputs.
  HGLOBAL handle = reinterpret_cast<HGLOBAL>(1);
  std::uint32_t size = 7;
  EXPECT_EQ(SaveToGlobalMemory(empty, 16, {}, &handle, &size), ImageError::NoBitmap);
  EXPECT_EQ(handle, nullptr);  // nothing allocated, nothing to free
  EXPECT_EQ(size, 0u);
  Image image;
  ASSERT_EQ(image.Load(testing::Gradient(3, 3, 16)), ImageError::Ok);
  // 24 is not one of the accepted depths.
  EXPECT_EQ(SaveToGlobalMemory(image, 24, {}, &handle, &size), ImageError::BadBitsPerPixel);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(SaveToGlobalMemory(image, 16, {}, nullptr, &size), ImageError::BadHandle);

  TiffInfo info;
  EXPECT_EQ(ReadGlobalMemoryInfo(nullptr, &info), ImageError::BadHandle);
  EXPECT_EQ(LoadFromGlobalMemory(image, nullptr), ImageError::BadHandle);

  // A block of text, and a TIFF whose block is cut short: refused, the image kept.
  const char text[] = "not an image at all";
  win::GlobalMemory junk(GlobalAlloc(GMEM_MOVEABLE, sizeof text));
  {
    win::GlobalLockGuard lock(junk.Get());
    // sizeof text includes the terminating nul, so the whole string is copied.
    std::memcpy(lock.Get(), text, sizeof text);
  }
  // The text has no TIFF header, so it is refused as no TIFF at all rather than as a damaged one.
  EXPECT_EQ(ReadGlobalMemoryInfo(junk.Get(), &info), ImageError::NotTiff);
  EXPECT_EQ(LoadFromGlobalMemory(image, junk.Get()), ImageError::NotTiff);

  std::vector<std::uint8_t> tiff;
  ASSERT_EQ(image.SaveTiff(16, {}, tiff), ImageError::Ok);
  // Halving keeps the header but cuts off data the file points to, so the load reports corruption
  // instead of NotTiff.
  tiff.resize(tiff.size() / 2);
  HGLOBAL cut = nullptr;
  ASSERT_EQ(BytesToGlobalMemory(tiff, &cut, &size), ImageError::Ok);
  win::GlobalMemory cutOwner;
  EXPECT_EQ(LoadFromGlobalMemory(image, cut), ImageError::CorruptTiff);
  // The 3 x 3 image from before survives both refused loads.
  EXPECT_EQ(image.Width(), 3u);
  GlobalFree(cut);
}

}  // namespace
}  // namespace qx::image
