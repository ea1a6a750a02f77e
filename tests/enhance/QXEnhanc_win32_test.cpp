// QXEnhanc as the controller uses it: a bitmap handle in, a movable global-memory TIFF of the
// same size out that the image control loads back, parameters in the real registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "common/registry/win32_registry.h"
#include "outside/enhance/QXEnhanc.h"
#include "outside/image/image_memory.h"
#include "tests/image/test_images.h"

namespace qx::enhance {
namespace {

const std::string kPluginKey = "SOFTWARE\\QxEnhancTest\\Plugins\\QRT4400X Plugin";

// Answers the defaults event by setting every table parameter to its default through the watched
// object, and logs each event name in the order it arrives. Writing through `e_` stores the values
// in the registry, so later objects on the same key find them and raise no events.
class Recorder : public QXEnhancEvents {
 public:
  explicit Recorder(QXEnhanc& e) : e_(e) {}
  void DefaultsNeededForDevice(std::int32_t id) override {
    Log.push_back("defaults");
    for (const auto& p : ParameterTable()) e_.SetDeviceValue(id, p.Number, p.Default);
  }
  void RegistryValuesEmptyForDevice(std::int32_t) override { Log.push_back("empty"); }
  std::vector<std::string> Log;

 private:
  QXEnhanc& e_;
};

class QXEnhancTest : public ::testing::Test {
 protected:
  // Deleting the whole test tree before and after each test means the first object in a test
  // always finds nothing stored under `kPluginKey`.
  void SetUp() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QxEnhancTest"); }
  void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QxEnhancTest"); }
};

TEST_F(QXEnhancTest, EnhancesIntoAGlobalBlockTheControlLoads) {
  image::Image leadIMG;
  ASSERT_EQ(leadIMG.Load(testing::Radiograph(1004, 1494)), image::ImageError::Ok);
  // Each depth gets a fresh object on the same key. Only the first one, at 8 bits, meets an empty
  // registry; its handler stores the values the 12- and 16-bit objects then read.
  for (std::int16_t depth : {8, 12, 16}) {
    QXEnhanc qxe(kPluginKey);
    Recorder events(qxe);
    qxe.Advise(&events);
    qxe.OEMName = "QRT4400X Plugin";
    qxe.ModelName = "QRT4400X";
    qxe.BitDepth = depth;
    std::int32_t mode = kModeEnhance;
    image::BitmapHandle bitmap = leadIMG.Handle();
    HGLOBAL memory = nullptr;
    bool savePreview = false;
    ASSERT_EQ(qxe.EnhanceImage(mode, bitmap, memory, savePreview), image::ImageError::Ok);
    ASSERT_NE(memory, nullptr);
    image::TiffInfo info;
    ASSERT_EQ(image::ReadGlobalMemoryInfo(memory, &info), image::ImageError::Ok);
    EXPECT_EQ(info.Software, "QRT4400X Plugin");
    image::Image finished;
    ASSERT_EQ(image::LoadFromGlobalMemory(finished, memory), image::ImageError::Ok);
    // GlobalFree returns null when the block was freed, so this also checks that EnhanceImage
    // handed back a real global block that the caller owns.
    EXPECT_EQ(GlobalFree(memory), nullptr);
    EXPECT_EQ(finished.Width(), 1004u);
    EXPECT_EQ(finished.Height(), 1494u);
    // 12 and 16 bits both come back as 16 bits per pixel; only 8 stays 8.
    EXPECT_EQ(finished.BitsPerPixel(), depth == 8 ? 8 : 16);
    // Only the first object found nothing stored.
    EXPECT_EQ(events.Log, depth == 8 ? (std::vector<std::string>{"empty", "defaults"}) : std::vector<std::string>{});
  }
  // The values landed in the machine part of the registry as decimal text.
  registry::SettingsRegistry reg(registry::SystemRegistry(), registry::kPluginReader, kPluginKey);
  // "500" is the SharpenRadius default, written by the Recorder's handler during the 8-bit pass.
  EXPECT_EQ(reg.ReadRegistrySetting("Enhancement\\Device0", "SharpenRadius", false), "500");
}

TEST_F(QXEnhancTest, FailureReturnsNoBlock) {
  QXEnhanc qxe(kPluginKey);
  std::int32_t mode = kModeEnhance;
  image::BitmapHandle bitmap = nullptr;
  // `memory` starts as a non-null junk value and `savePreview` as true, to show that a failed call
  // clears both rather than leaving them as they came in.
  HGLOBAL memory = reinterpret_cast<HGLOBAL>(1);
  bool savePreview = true;
  EXPECT_EQ(qxe.EnhanceImage(mode, bitmap, memory, savePreview), image::ImageError::NoBitmap);
  EXPECT_EQ(memory, nullptr);
  EXPECT_FALSE(savePreview);
}

TEST_F(QXEnhancTest, ThePreviewLiesBesideTheRawFile) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  const std::string raw = std::string(temp) + "20150929_074929_300_200.raw";
  QXEnhanc qxe(kPluginKey);
  qxe.PreviewPath = PreviewPathFor(raw);
  // The preview is deleted first, so the attribute check below can only pass if this call wrote
  // the file.
  DeleteFileA(qxe.PreviewPath.c_str());
  const image::Bitmap b = testing::Radiograph(300, 200);
  image::BitmapHandle bitmap = &b;
  std::int32_t mode = kModeConvertOnly;
  HGLOBAL memory = nullptr;
  bool savePreview = true;
  // Unlike the bare Enhancer, where the caller writes the preview, the file exists here as soon as
  // EnhanceImage returns, with no separate write call.
  ASSERT_EQ(qxe.EnhanceImage(mode, bitmap, memory, savePreview), image::ImageError::Ok);
  GlobalFree(memory);
  EXPECT_TRUE(savePreview);
  EXPECT_NE(GetFileAttributesA((std::string(temp) + "20150929_074929_300_200_preview.tif").c_str()),
            INVALID_FILE_ATTRIBUTES);
  DeleteFileA(qxe.PreviewPath.c_str());
}

}  // namespace
}  // namespace qx::enhance
