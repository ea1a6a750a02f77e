// Our image control and the raw files: names, capture times, raw loads, crop, copy, region fill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "outside/image/capture_time.h"
#include "outside/image/image.h"
#include "outside/image/raw_name.h"
#include "tests/image/test_images.h"

namespace qx::image {
namespace {

std::string TempPath(const std::string& name) {
#ifdef _WIN32
  const char* dir = std::getenv("TEMP");
  return std::string(dir ? dir : ".") + "\\" + name;
#else
  return ::testing::TempDir() + name;
#endif
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(RawName, FieldsOfTheBaseName) {
  const struct {
    const char* path;
    bool hasTime;
    CaptureTime time;
    std::uint32_t width, height;  // 0: none
  } cases[] = {
      {"C:\\data\\20150929_074929_1004_1500.raw", true, {2015, 9, 29, 7, 49, 29}, 1004, 1500},
      {"/x/20150929_074929_1300_1706_2.raw", true, {2015, 9, 29, 7, 49, 29}, 1300, 1706},
      {"20150929_074929_1004_1500", true, {2015, 9, 29, 7, 49, 29}, 1004, 1500},
      {"2015929_074929_1004_1500.raw", false, {}, 1004, 1500},        // 7-character date
      {"20150929_74929_1004_1500.raw", false, {}, 1004, 1500},        // 5-character time
      {"20150230_074929_10_20.raw", false, {}, 10, 20},               // 30 February
      {"20150929_246000_10_20.raw", false, {}, 10, 20},               // no such time
      {"2015092a_074929_10_20.raw", false, {}, 10, 20},               // not digits
      {"20150929_074929.raw", true, {2015, 9, 29, 7, 49, 29}, 0, 0},  // no dimensions
      {"20150929_074929_1004.raw", true, {2015, 9, 29, 7, 49, 29}, 0, 0},
      {"20150929_074929_0_1500.raw", true, {2015, 9, 29, 7, 49, 29}, 0, 0},
      {"20150929_074929_65536_10.raw", true, {2015, 9, 29, 7, 49, 29}, 0, 0},
      {"20150929_074929_-4_10.raw", true, {2015, 9, 29, 7, 49, 29}, 0, 0},
      {"20150929_074929_4x_10.raw", true, {2015, 9, 29, 7, 49, 29}, 0, 0},
      {"a_b_c_d", false, {}, 0, 0},
      {"", false, {}, 0, 0},
      {"dir.v2/file", false, {}, 0, 0},
  };
  for (const auto& c : cases) {
    const RawName n = ParseRawName(c.path);
    ASSERT_EQ(n.Time.has_value(), c.hasTime) << c.path;
    if (c.hasTime) EXPECT_EQ(FormatDateTime(*n.Time), FormatDateTime(c.time)) << c.path;
    EXPECT_EQ(n.Width.value_or(0), c.width) << c.path;
    EXPECT_EQ(n.Height.value_or(0), c.height) << c.path;
  }
}

TEST(RawName, WrittenNamesParseBack) {
  const CaptureTime t{2026, 2, 3, 4, 5, 6};
  EXPECT_EQ(RawBaseName(t, 1004, 1500), "20260203_040506_1004_1500");
  const RawName n = ParseRawName(RawBaseName(t, 1300, 1706) + ".raw");
  EXPECT_EQ(FormatDateTime(*n.Time), "2026-02-03 04:05:06");
  EXPECT_EQ(*n.Width, 1300u);
  EXPECT_EQ(*n.Height, 1706u);
}

TEST(CaptureTimeTest, FloatDates) {
  EXPECT_DOUBLE_EQ(ToOleDate({1899, 12, 30, 0, 0, 0}), 0.0);
  EXPECT_DOUBLE_EQ(ToOleDate({1900, 1, 1, 12, 0, 0}), 2.5);
  EXPECT_DOUBLE_EQ(ToOleDate({2015, 9, 29, 0, 0, 0}), 42276.0);
  EXPECT_DOUBLE_EQ(ToOleDate({1899, 12, 29, 6, 0, 0}), -1.25);  // the fraction counts forward from midnight
  for (const CaptureTime t : {CaptureTime{2015, 9, 29, 7, 49, 29}, CaptureTime{2000, 2, 29, 23, 59, 59},
                              CaptureTime{1899, 12, 29, 6, 0, 0}, CaptureTime{9999, 12, 31, 23, 59, 59}}) {
    const auto back = FromOleDate(ToOleDate(t));
    ASSERT_TRUE(back);
    EXPECT_EQ(FormatDateTime(*back), FormatDateTime(t));
  }
  EXPECT_EQ(TiffDateTime({2015, 9, 29, 7, 49, 29}), "2015:09:29 07:49:29");
  EXPECT_EQ(FormatDateTime(*FromOleDate(42276.99999999)), "2015-09-30 00:00:00");  // rounds into the next day
  for (double bad : {std::nan(""), 1e300, -1e300, 3e6, -7e5}) EXPECT_FALSE(FromOleDate(bad)) << bad;
  EXPECT_FALSE(IsValid({2015, 2, 29, 0, 0, 0}));
  EXPECT_TRUE(IsValid({2016, 2, 29, 0, 0, 0}));
}

TEST(ImageControl, LoadsRawFiles) {
  const Bitmap g = testing::Gradient(7, 5, 12);
  const std::string path = TempPath("imgtest_7_5.raw");
  auto bytes = testing::LittleEndianBytes(g);
  bytes.push_back(0x99);  // a byte beyond the image is ignored
  WriteBytes(path, bytes);

  Image image;
  EXPECT_FALSE(image.Loaded());
  EXPECT_EQ(image.Handle(), nullptr);
  EXPECT_EQ(image.LoadRaw(path, 7, 5), ImageError::Ok);
  ASSERT_TRUE(image.Loaded());
  EXPECT_EQ(image.Width(), 7u);
  EXPECT_EQ(image.Height(), 5u);
  EXPECT_EQ(image.BitsPerPixel(), 12);  // the sensor's depth: every level it delivers is kept
  EXPECT_EQ(image.ColorCount(), 4096u);
  EXPECT_EQ(image.Handle()->Samples, g.Samples);

  // Failures leave the loaded image as it was.
  const struct {
    std::uint32_t w, h;
    const char* file;
    ImageError expected;
  } failures[] = {
      {7, 6, "imgtest_7_5.raw", ImageError::FileTooShort},
      {0, 5, "imgtest_7_5.raw", ImageError::BadDimensions},
      {7, 0, "imgtest_7_5.raw", ImageError::BadDimensions},
      {65536, 1, "imgtest_7_5.raw", ImageError::BadDimensions},
      {60000, 60000, "imgtest_7_5.raw", ImageError::BadDimensions},  // 7 GB of samples promised
      {7, 5, "imgtest_missing.raw", ImageError::FileNotFound},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(image.LoadRaw(TempPath(f.file), f.w, f.h), f.expected) << f.w << "x" << f.h << " " << f.file;
    EXPECT_EQ(image.Width(), 7u);
    EXPECT_EQ(image.Handle()->Samples, g.Samples);
  }
  EXPECT_EQ(image.LoadRaw(path, 7, 5, 10), ImageError::BadBitsPerPixel);
  EXPECT_EQ(image.Handle()->Samples, g.Samples);

  // A word above the depth's top is the top; told 16 bits, every word stays as it is.
  WriteBytes(path, {0x00, 0x10, 0xFF, 0x0F, 0x34, 0x12});
  ASSERT_EQ(image.LoadRaw(path, 3, 1), ImageError::Ok);
  EXPECT_EQ(image.Handle()->Samples, (image::SampleVector{4095, 4095, 4095}));
  ASSERT_EQ(image.LoadRaw(path, 3, 1, 16), ImageError::Ok);
  EXPECT_EQ(image.Handle()->Samples, (image::SampleVector{0x1000, 0x0FFF, 0x1234}));
  // The name gives the dimensions and the capture time, parsed once for the caller.
  const std::string named = TempPath("20150929_074929_3_1.raw");
  WriteBytes(named, {0x00, 0x10, 0xFF, 0x0F, 0x34, 0x02});
  RawName name;
  ASSERT_EQ(image.LoadRawNamed(named, name), ImageError::Ok);
  EXPECT_EQ(image.Width(), 3u);
  EXPECT_EQ(image.Handle()->Samples, (image::SampleVector{4095, 4095, 0x0234}));
  ASSERT_TRUE(name.Time);
  EXPECT_EQ(name.Time->Second, 29);
  std::remove(named.c_str());
  EXPECT_EQ(image.LoadRawNamed(TempPath("no_dimensions.raw"), name), ImageError::BadDimensions);
  EXPECT_FALSE(name.Width);
  EXPECT_EQ(image.Width(), 3u);
  WriteBytes(path, {1, 2, 3});  // an odd byte count short of one sample
  EXPECT_EQ(image.LoadRaw(path, 1, 2), ImageError::FileTooShort);
  std::remove(path.c_str());
}

// The samples of earlier images are kept for the next ones, so a run of exposures does not take
// fresh memory for each; a failed load loses neither the image nor the kept memory.
TEST(ImageControl, KeepsTheMemoryOfEarlierImagesForTheNext) {
  const Bitmap g = testing::Gradient(40, 30, 12);
  const std::string path = TempPath("imgtest_keep_40_30.raw");
  WriteBytes(path, testing::LittleEndianBytes(g));
  Image image;
  EXPECT_EQ(image.TakeStorage().capacity(), 0u);
  ASSERT_EQ(image.LoadRaw(path, 40, 30), ImageError::Ok);
  const std::uint16_t* raw = image.Handle()->Samples.data();
  ASSERT_EQ(image.Load(testing::Gradient(40, 30, 8)), ImageError::Ok);  // as a finished image replaces the raw one
  const std::uint16_t* finished = image.Handle()->Samples.data();

  SampleVector kept = image.TakeStorage();
  EXPECT_EQ(kept.data(), raw);
  image.KeepStorage(std::move(kept));  // not used after all
  EXPECT_EQ(image.LoadRaw(path, 40, 31), ImageError::FileTooShort);
  EXPECT_EQ(image.Handle()->Samples.data(), finished);
  ASSERT_EQ(image.LoadRaw(path, 40, 30), ImageError::Ok);
  EXPECT_EQ(image.Handle()->Samples.data(), raw);
  EXPECT_EQ(image.Handle()->Samples, g.Samples);

  image.Clear();  // the memory of a cleared image is kept too
  const SampleVector larger = image.TakeStorage(), other = image.TakeStorage();
  EXPECT_TRUE((larger.data() == raw && other.data() == finished) || (larger.data() == finished && other.data() == raw));
  std::remove(path.c_str());
}

TEST(ImageControl, CropsToTheRectangleClippedToTheImage) {
  const struct {
    Rect r;
    ImageError expected;
    std::uint32_t w, h, firstX, firstY;
  } cases[] = {
      {{0, 3, 10, 2}, ImageError::Ok, 10, 2, 0, 3},  // the finishing's trim: full width, rows 3 and 4
      {{2, 1, 3, 4}, ImageError::Ok, 3, 4, 2, 1},
      {{-5, -5, 8, 7}, ImageError::Ok, 3, 2, 0, 0},    // reaches outside at the top left
      {{8, 6, 100, 100}, ImageError::Ok, 2, 2, 8, 6},  // and at the bottom right
      {{10, 0, 5, 5}, ImageError::EmptyRectangle, 0, 0, 0, 0},
      {{0, 0, 0, 8}, ImageError::EmptyRectangle, 0, 0, 0, 0},
      {{0, 3, 10, -6}, ImageError::EmptyRectangle, 0, 0, 0, 0},  // trims larger than the image
      {{2147483647, 0, 2147483647, 8}, ImageError::EmptyRectangle, 0, 0, 0, 0},
  };
  const Bitmap g = testing::Gradient(10, 8, 12);
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(image.Load(g), ImageError::Ok);
    EXPECT_EQ(image.Crop(c.r), c.expected) << c.r.Left << "," << c.r.Top << " " << c.r.Width << "x" << c.r.Height;
    if (c.expected != ImageError::Ok) {
      EXPECT_EQ(image.Width(), 10u);  // unchanged
      continue;
    }
    ASSERT_EQ(image.Width(), c.w);
    ASSERT_EQ(image.Height(), c.h);
    EXPECT_EQ(image.BitsPerPixel(), 12);
    for (std::uint32_t y = 0; y < c.h; ++y)
      for (std::uint32_t x = 0; x < c.w; ++x) EXPECT_EQ(image.Handle()->At(x, y), g.At(c.firstX + x, c.firstY + y));
  }
  Image empty;
  EXPECT_EQ(empty.Crop({0, 0, 1, 1}), ImageError::NoBitmap);
}

// The finishing's corner fill: two right-angled triangles in the top corners.
Region Corners(std::int32_t w, std::int32_t leg) {
  Region r;
  r.AddPolygon({{0, 0}, {leg, 0}, {0, leg}});
  r.AddPolygon({{w, 0}, {w - leg, 0}, {w, leg}});
  return r;
}

TEST(ImageControl, FillsTheCornerTrianglesWithTheGreyOfTheDepth) {
  const struct {
    int bits;
    Rgb colour;
    std::uint16_t level;
  } cases[] = {
      {16, {0, 0, 0}, 0},        {16, {127, 127, 127}, 32639}, {12, {127, 127, 127}, 2039},
      {8, {127, 127, 127}, 127}, {16, {255, 255, 255}, 65535},
  };
  for (const auto& c : cases) {
    Bitmap b = testing::Gradient(20, 12, c.bits);
    for (auto& s : b.Samples) s = s | 1;  // no sample equals a fill level by chance
    Image image;
    ASSERT_EQ(image.Load(b), ImageError::Ok);
    ASSERT_EQ(image.FillRegion(Corners(20, 5), c.colour), ImageError::Ok);
    int filled = 0;
    for (std::uint32_t y = 0; y < 12; ++y)
      for (std::uint32_t x = 0; x < 20; ++x) {
        const bool inLeft = x + y < 5;          // row y: L - y pixels from the left edge
        const bool inRight = (19 - x) + y < 5;  // and from the right edge
        const std::uint16_t v = image.Handle()->At(x, y);
        if (inLeft || inRight) {
          EXPECT_EQ(v, c.level) << x << "," << y;
          ++filled;
        } else {
          EXPECT_EQ(v, b.At(x, y)) << x << "," << y;
        }
      }
    EXPECT_EQ(filled, 30);  // 5 + 4 + 3 + 2 + 1 on each side
  }
}

TEST(ImageControl, RegionsReachingOutsideAreClipped) {
  Image image;
  ASSERT_EQ(image.Load(testing::Gradient(4, 3, 8)), ImageError::Ok);
  // Corners larger than the image, a polygon far outside and one too short to be a polygon.
  Region r = Corners(4, 272);
  r.AddPolygon({{-100000, -100000}, {-5, -100000}, {-5, 100000}});
  r.AddPolygon({{0, 0}, {3, 3}});
  ASSERT_EQ(image.FillRegion(r, {0, 0, 0}), ImageError::Ok);
  for (auto s : image.Handle()->Samples) EXPECT_EQ(s, 0);
  Image empty;
  EXPECT_EQ(empty.FillRegion(r, {0, 0, 0}), ImageError::NoBitmap);
}

TEST(ImageControl, CopyClearAndColourCount) {
  Image a, b;
  ASSERT_EQ(a.Load(testing::Gradient(6, 4, 8)), ImageError::Ok);
  EXPECT_EQ(a.ColorCount(), 256u);
  b.CopyFrom(a);
  ASSERT_TRUE(b.Loaded());
  EXPECT_NE(b.Handle(), a.Handle());
  EXPECT_EQ(b.Handle()->Samples, a.Handle()->Samples);
  ASSERT_EQ(b.FillRegion(Corners(6, 6), {255, 255, 255}), ImageError::Ok);
  EXPECT_NE(b.Handle()->Samples, a.Handle()->Samples);  // the copy is the copy's own

  Image twelve;
  ASSERT_EQ(twelve.Load(testing::Gradient(2, 2, 12)), ImageError::Ok);
  EXPECT_EQ(twelve.ColorCount(), 4096u);

  a.Clear();
  EXPECT_FALSE(a.Loaded());
  EXPECT_EQ(a.Width(), 0u);
  EXPECT_EQ(a.ColorCount(), 0u);
  b.CopyFrom(a);
  EXPECT_FALSE(b.Loaded());

  Bitmap odd = testing::Gradient(2, 2, 8);
  odd.BitsPerPixel = 10;
  EXPECT_EQ(a.Load(odd), ImageError::BadBitsPerPixel);
  odd.BitsPerPixel = 8;
  odd.Samples.pop_back();
  EXPECT_EQ(a.Load(odd), ImageError::BadDimensions);
  EXPECT_FALSE(a.Loaded());
}

TEST(ImageControl, DepthConversionIsALinearRescale) {
  EXPECT_EQ(ConvertSample(4095, 12, 16), 65535);
  EXPECT_EQ(ConvertSample(65535, 16, 8), 255);
  EXPECT_EQ(ConvertSample(32767, 16, 8), 127);
  EXPECT_EQ(ConvertSample(32768, 16, 8), 128);
  EXPECT_EQ(ConvertSample(127, 8, 16), 32639);
  EXPECT_EQ(ConvertSample(5000, 12, 12), 4095);  // above the range: the range's top
  for (std::uint16_t v = 0; v < 4096; ++v) ASSERT_EQ(ConvertSample(ConvertSample(v, 12, 16), 16, 12), v);
  for (std::uint16_t v = 0; v < 256; ++v) ASSERT_EQ(ConvertSample(ConvertSample(v, 8, 16), 16, 8), v);
}

}  // namespace
}  // namespace qx::image
