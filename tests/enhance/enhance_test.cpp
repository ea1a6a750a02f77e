// The enhancement library's core: its parameters, their registry store and the event order the
// controller's handlers rely on, and the processing itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <tuple>

#include "outside/enhance/enhancer.h"
#include "outside/enhance/processing.h"
#include "outside/image/tiff_codec.h"
#include "tests/image/test_images.h"
#include "tests/registry/fake_registry.h"

namespace qx::enhance {
namespace {

using image::Bitmap;
using image::ImageError;
using registry::FakeRegistry;
using registry::Root;

const std::string kPluginKey = "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin";
// Device-specific subkey where device 0's parameters land; the device number is appended to
// "Device".
const std::string kDevice0 = kPluginKey + "\\Enhancement\\Device0";

// The pairs the plug-in's handlers set, in their order.
const std::vector<std::pair<std::int32_t, std::int32_t>> kDefaultsNeeded = {
    {4, 0}, {17, 500}, {18, 3}, {16, 0}, {5, 0}, {3, 100}, {8, 0}, {7, 0}, {0, 0}, {15, 3}, {14, 0}, {6, 0}};
// Seven of the twelve pairs. Parameters not listed here stay unstored after the "empty" event,
// unless the "defaults" handler sets them.
const std::vector<std::pair<std::int32_t, std::int32_t>> kRegistryEmpty = {{4, 0}, {5, 0}, {3, 100}, {8, 0},
                                                                           {7, 0}, {0, 0}, {6, 0}};

// Plays the controller: answers each event with SetDeviceValue, as the plug-in does.
class ControllerHandlers : public QXEnhancEvents {
 public:
  // With `answerDefaults` false, the defaults event is logged but left unanswered, so the
  // Enhancer's own fallback to table defaults can be tested.
  explicit ControllerHandlers(Enhancer& e, bool answerDefaults = true) : e_(e), answerDefaults_(answerDefaults) {}
  void DefaultsNeededForDevice(std::int32_t id) override {
    Log.push_back("defaults " + std::to_string(id));
    if (answerDefaults_)
      for (auto [n, v] : kDefaultsNeeded) e_.SetDeviceValue(id, n, v);
  }
  void RegistryValuesEmptyForDevice(std::int32_t id) override {
    Log.push_back("empty " + std::to_string(id));
    for (auto [n, v] : kRegistryEmpty) e_.SetDeviceValue(id, n, v);
  }
  std::vector<std::string> Log;

 private:
  Enhancer& e_;
  bool answerDefaults_;
};

// Every number in the controller's list must exist in the table, with the same default and inside
// its Min..Max range. The size check keeps the two lists the same length.
TEST(EnhanceParameters, TheControllersDefaultsAreTheTablesDefaults) {
  ASSERT_EQ(ParameterTable().size(), kDefaultsNeeded.size());
  for (auto [n, v] : kDefaultsNeeded) {
    const ParameterInfo* p = FindParameter(n);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(p->Default, v) << n;
    EXPECT_TRUE(v >= p->Min && v <= p->Max) << n;
  }
  // Number 1 is not a parameter, so lookups give null and sets fail.
  EXPECT_EQ(FindParameter(1), nullptr);
  DeviceParameters d;
  // A rejected Set leaves the value unchanged: 401 is refused, 100 is still read back, and 0 is
  // accepted as in range.
  EXPECT_FALSE(d.Set(3, 401));
  EXPECT_FALSE(d.Set(2, 0));
  EXPECT_EQ(d.Get(3), 100);
  EXPECT_TRUE(d.Set(3, 0));
  EXPECT_EQ(d.Get(3), 0);
}

// ParseDecimal accepts surrounding spaces and a leading sign. It rejects empty text, a lone sign,
// exponents, hex, trailing or embedded junk, and anything outside int32: 2147483648 fails while
// -2147483648 parses to INT32_MIN.
TEST(EnhanceParameters, DecimalText) {
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {{"500", 500},
               {" -12 ", -12},
               {"+7", 7},
               {"0", 0},
               {"", std::nullopt},
               {"-", std::nullopt},
               {"1e3", std::nullopt},
               {"12abc", std::nullopt},
               {"0x10", std::nullopt},
               {"2147483648", std::nullopt},
               {"-2147483648", INT32_MIN},
               {"99999999999999999999", std::nullopt},
               {"1 2", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

Bitmap SmallRadiograph() { return testing::Radiograph(120, 90); }

// The first EnhanceImage on device 0 raises "empty" and then "defaults", each exactly once.
TEST(EnhanceEvents, ADeviceWithNothingStoredAsksForItsValuesOnce) {
  FakeRegistry reg;
  {
    Enhancer e(reg, kPluginKey);
    ControllerHandlers handlers(e);
    e.Advise(&handlers);
    const Bitmap b = SmallRadiograph();
    image::BitmapHandle h = &b;
    std::int32_t mode = kModeEnhance;
    bool preview = false;
    Bitmap finished;
    ASSERT_EQ(e.EnhanceImage(mode, h, finished, preview), ImageError::Ok);
    EXPECT_EQ(handlers.Log, (std::vector<std::string>{"empty 0", "defaults 0"}));
    // `h` and `mode` are passed by reference, so the test checks that the call leaves them as they
    // went in.
    EXPECT_EQ(h, &b);  // the bitmap handle comes back as it went in
    EXPECT_EQ(mode, kModeEnhance);
  }
  // Every parameter is stored as machine decimal text.
  for (const auto& p : ParameterTable()) {
    // The "empty" handler stores seven values and the "defaults" handler then stores all twelve at
    // their defaults, so every parameter ends up under LocalMachine as its default in decimal
    // text.
    const auto* v = reg.Get(Root::LocalMachine, kDevice0, p.Name);
    ASSERT_NE(v, nullptr) << p.Name;
    EXPECT_EQ(registry::ValueText(*v), std::to_string(p.Default)) << p.Name;
  }
  // The next object finds them and asks nothing.
  Enhancer again(reg, kPluginKey);
  ControllerHandlers quiet(again);
  again.Advise(&quiet);
  // Parameters(0) loads device 0 from the registry; because every value is already stored, no
  // event fires.
  again.Parameters(0);
  EXPECT_TRUE(quiet.Log.empty());
}

TEST(EnhanceEvents, NumbersNobodySetTakeTheDefaults) {
  FakeRegistry reg;
  Enhancer e(reg, kPluginKey);
  ControllerHandlers handlers(e, /*answerDefaults=*/false);  // only the "empty" handler answers
  e.Advise(&handlers);
  // Device 3 has nothing stored, so both events fire even though only the "empty" handler answers.
  // Every value still reads as its table default.
  const DeviceParameters& p = e.Parameters(3);
  EXPECT_EQ(handlers.Log, (std::vector<std::string>{"empty 3", "defaults 3"}));
  for (const auto& info : ParameterTable()) EXPECT_EQ(p.Get(info.Number), info.Default) << info.Name;
  // Only values the handler actually set are written: SharpenPercent is stored and SharpenRadius
  // is not, because it came from the in-memory fallback.
  EXPECT_NE(reg.Get(Root::LocalMachine, kPluginKey + "\\Enhancement\\Device3", "SharpenPercent"), nullptr);
  EXPECT_EQ(reg.Get(Root::LocalMachine, kPluginKey + "\\Enhancement\\Device3", "SharpenRadius"), nullptr);

  // With no handler advised, no events are delivered and every value falls back to its default.
  Enhancer unadvised(reg, kPluginKey);  // no handler at all: defaults, no crash
  EXPECT_EQ(unadvised.Parameters(9).Get(param::SharpenRadius), 500);
}

TEST(EnhanceEvents, StoredValuesAreHostileInput) {
  const struct {
    const char* text;
    std::int32_t used;
  } cases[] = {{"50", 50}, {" 200 ", 200}, {"abc", 100}, {"401", 100}, {"-5", 100}, {"1e2", 100}, {"null", 100}};
  for (const auto& c : cases) {
    FakeRegistry reg;
    reg.Set(Root::LocalMachine, kDevice0, "SharpenPercent", c.text);
    Enhancer e(reg, kPluginKey);
    ControllerHandlers handlers(e);
    e.Advise(&handlers);
    EXPECT_EQ(e.Parameters(0).Get(param::SharpenPercent), c.used) << c.text;
    EXPECT_EQ(e.Parameters(0).Get(param::SharpenRadius), 500) << c.text;  // the rest: defaults
    // Something is stored, so nothing is asked for (a "null" text counts as nothing stored).
    EXPECT_EQ(handlers.Log.empty(), std::string(c.text) != "null") << c.text;
  }
  FakeRegistry binary;  // a value of another type counts as missing
  // A value whose type is not text counts as missing, so the default 100 is used.
  binary.Set(Root::LocalMachine, kDevice0, "SharpenPercent", "\x32", registry::ValueType::Other);
  Enhancer e(binary, kPluginKey);
  EXPECT_EQ(e.Parameters(0).Get(param::SharpenPercent), 100);
}

// SetDeviceValue checks the number and the range before storing. A refused call returns false and
// keeps the earlier 250.
TEST(EnhanceEvents, SetDeviceValueChecksAndStores) {
  FakeRegistry reg;
  Enhancer e(reg, kPluginKey);
  EXPECT_TRUE(e.SetDeviceValue(2, param::SharpenPercent, 250));
  EXPECT_EQ(registry::ValueText(*reg.Get(Root::LocalMachine, kPluginKey + "\\Enhancement\\Device2", "SharpenPercent")),
            "250");
  EXPECT_EQ(e.Parameters(2).Get(param::SharpenPercent), 250);
  EXPECT_FALSE(e.SetDeviceValue(2, 1, 5));                        // no such parameter
  EXPECT_FALSE(e.SetDeviceValue(2, param::SharpenPercent, 401));  // out of range
  EXPECT_FALSE(e.SetDeviceValue(2, param::Brightness, -51));
  EXPECT_EQ(e.Parameters(2).Get(param::SharpenPercent), 250);
  // With `FailValues` set, registry writes fail, yet SetDeviceValue still returns true and the
  // value holds in memory for this object.
  reg.FailValues = true;  // a registry that refuses: the value still holds for this object
  EXPECT_TRUE(e.SetDeviceValue(2, param::SharpenPercent, 30));
  EXPECT_EQ(e.Parameters(2).Get(param::SharpenPercent), 30);
}

// ---- processing ----

double MeanOver(const Bitmap& b, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  // Mean over the half-open rectangle [x0,x1)×[y0,y1). Callers need x1>x0 and y1>y0, or the
  // divisor is zero.
  double sum = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) sum += b.At(x, y);
  return sum / ((x1 - x0) * (y1 - y0));
}

// With default parameters, the clipping in ExposedWindow drops the zero border and the five hot
// pixels, so Low and High bracket the tooth and air levels.
TEST(EnhanceProcessing, TheWindowIgnoresTheBorderAndOutliers) {
  const Bitmap b = SmallRadiograph();  // border 0, tooth 900..939, air 2800..2839, five hot pixels
  DeviceParameters p;
  const Window w = ExposedWindow(b, p);
  EXPECT_GE(w.Low, 880u);
  EXPECT_LE(w.Low, 940u);
  EXPECT_GE(w.High, 2800u);
  EXPECT_LE(w.High, 2860u);

  ASSERT_TRUE(p.Set(param::ClipTenths, 0));  // no clipping: the hot pixels set the top, the white level
  EXPECT_EQ(ExposedWindow(b, p).High, image::kCorrectedFrameRange.White);
  ASSERT_TRUE(p.Set(param::WindowMode, 1));  // the sensor's whole range
  EXPECT_EQ(ExposedWindow(b, p).Low, image::kCorrectedFrameRange.Dark);
  EXPECT_EQ(ExposedWindow(b, p).High, image::kCorrectedFrameRange.White);
  // The same levels in a 16-bit bitmap: the range follows the depth.
  Bitmap wide = b;
  wide.BitsPerPixel = 16;
  for (auto& s : wide.Samples) s = image::ConvertSample(s, 12, 16);
  EXPECT_EQ(ExposedWindow(wide, p).High, image::ConvertSample(image::kCorrectedFrameRange.White, 12, 16));
}

// In the default view, air maps near black and tooth near white, and the brightest output reaches
// the depth's top. DoseView 1 flips air to bright.
TEST(EnhanceProcessing, RadiographViewShowsAirDarkAndTheToothBright) {
  const Bitmap b = SmallRadiograph();
  for (int bits : {8, 12, 16}) {
    DeviceParameters p;
    const Bitmap out = EnhanceBitmap(b, p, bits);
    ASSERT_EQ(out.Width, b.Width);
    ASSERT_EQ(out.Height, b.Height);
    EXPECT_EQ(out.BitsPerPixel, bits);
    const double top = image::MaxSample(bits);
    EXPECT_EQ(*std::max_element(out.Samples.begin(), out.Samples.end()), top);
    const double air = MeanOver(out, 15, 15, 40, 30) / top;
    const double tooth = MeanOver(out, 55, 30, 65, 60) / top;
    EXPECT_LT(air, 0.1) << bits;
    EXPECT_GT(tooth, 0.9) << bits;

    ASSERT_TRUE(p.Set(param::DoseView, 1));
    const Bitmap dose = EnhanceBitmap(b, p, bits);
    EXPECT_GT(MeanOver(dose, 15, 15, 40, 30) / top, 0.9) << bits;
  }
}

// Contrast just beside a vertical step edge, relative to the plateaus.
double Overshoot(const Bitmap& out) {
  // The step is at x=32. Column 31 is the last column of the 1000 input plateau, which is the
  // bright side, and column 5 is far from the edge. Sharpening lifts the near pixel above the
  // plateau.
  const double far = out.At(5, 20), near = out.At(31, 20);  // the bright side (radiograph view)
  return near - far;
}

// Clipping, contrast and the automatic window are turned off, so only sharpening can change the
// output. 0% gives no overshoot, 300% gives more than twice the 100% result, and a threshold of
// 4095, above the step of 1000, suppresses it again.
TEST(EnhanceProcessing, SharpeningFollowsItsParameters) {
  Bitmap step;
  step.Width = 64;
  step.Height = 40;
  step.BitsPerPixel = 12;
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) step.Samples.push_back(x < 32 ? 1000 : 2000);
  DeviceParameters p;
  ASSERT_TRUE(p.Set(param::ClipTenths, 0));
  ASSERT_TRUE(p.Set(param::Contrast, 0));
  ASSERT_TRUE(p.Set(param::WindowMode, 1));
  ASSERT_TRUE(p.Set(param::SharpenPercent, 0));
  const double none = Overshoot(EnhanceBitmap(step, p, 16));
  ASSERT_TRUE(p.Set(param::SharpenPercent, 100));
  const double some = Overshoot(EnhanceBitmap(step, p, 16));
  ASSERT_TRUE(p.Set(param::SharpenPercent, 300));
  const double more = Overshoot(EnhanceBitmap(step, p, 16));
  EXPECT_EQ(none, 0);
  EXPECT_GT(some, 0);
  EXPECT_GT(more, 2 * some);
  ASSERT_TRUE(p.Set(param::SharpenThreshold, 4095));  // no detail is large enough
  EXPECT_EQ(Overshoot(EnhanceBitmap(step, p, 16)), 0);
}

TEST(EnhanceProcessing, DegenerateImagesDoNotBreakIt) {
  // Flat 1×1, 1×50 and 3×2 images, with the noise filter on, must keep their size and stay
  // uniform.
  for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{1, 1}, {1, 50}, {3, 2}}) {
    Bitmap flat;
    flat.Width = w;
    flat.Height = h;
    flat.BitsPerPixel = 12;
    flat.Samples.assign(std::size_t(w) * h, 1234);
    DeviceParameters p;
    ASSERT_TRUE(p.Set(param::NoiseFilter, 1));
    const Bitmap out = EnhanceBitmap(flat, p, 8);
    ASSERT_EQ(out.Samples.size(), flat.Samples.size());
    EXPECT_TRUE(std::all_of(out.Samples.begin(), out.Samples.end(), [&](auto s) { return s == out.Samples[0]; }));
  }
}

// Every preview pixel is its block's mean brought to 8 bits and rounded, full blocks and the
// ones cut by the edge alike, at each depth and with samples above the depth's top clamped.
TEST(EnhanceProcessing, ThePreviewIsTheRoundedMeanOfEachBlock) {
  std::uint32_t seed = 12345;
  // A linear congruential generator. `seed >> 8`, cast to 16 bits, gives values up to 65535, above
  // the 8- and 12-bit tops, so the clamp is exercised.
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (const auto& [w, h, bits, side] :
       {std::tuple<std::uint32_t, std::uint32_t, int, std::uint32_t>{1004, 1500, 16, 256},
        {1004, 1500, 12, 256},
        {301, 203, 8, 64},
        {40, 30, 16, 64},
        {5000, 7, 16, 4}}) {
    image::Bitmap in = testing::Gradient(w, h, bits);
    for (auto& v : in.Samples) v = static_cast<std::uint16_t>(next());  // over the top at 8 and 12 bits
    const image::Bitmap p = MakePreview(in, side);
    // Block side `f` is ceil(max(w,h)/side), at least 1. For example, 1004×1500 at side 256 gives
    // f=6 and a 168×250 preview; 5000×7 at side 4 gives f=1250 and a 4×1 preview.
    const std::uint32_t f = std::max<std::uint32_t>(1, (std::max(w, h) + side - 1) / side);
    ASSERT_EQ(p.Width, (w + f - 1) / f);
    ASSERT_EQ(p.Height, (h + f - 1) / f);
    const std::uint64_t top = image::MaxSample(bits);
    for (std::uint32_t y = 0; y < p.Height; ++y)
      for (std::uint32_t x = 0; x < p.Width; ++x) {
        std::uint64_t sum = 0, n = 0;
        for (std::uint32_t yy = y * f; yy < std::min(h, (y + 1) * f); ++yy)
          for (std::uint32_t xx = x * f; xx < std::min(w, (x + 1) * f); ++xx, ++n)
            sum += std::min<std::uint64_t>(in.At(xx, yy), top);
        // The block mean scaled to 0..255 and rounded half up: floor(sum·255/(n·top) + ½) equals
        // (sum·510 + n·top)/(2·n·top). The 64-bit sums keep it exact.
        ASSERT_EQ(p.At(x, y), (sum * 510 + n * top) / (2 * n * top)) << w << "x" << h << " at " << x << "," << y;
      }
  }
}

TEST(EnhanceImageCall, ConvertOnlyMapsTheSensorRangeAndNothingElse) {
  FakeRegistry reg;
  Enhancer e(reg, kPluginKey);
  ControllerHandlers handlers(e);
  e.Advise(&handlers);
  // In the formula below, 100 and 3100 act as the dark and white levels of 12-bit input.
  e.Range = {12, 100, 3100};
  const Bitmap g = testing::Gradient(33, 21, 12);
  for (std::int16_t bits : {8, 12, 16}) {
    e.BitDepth = bits;
    image::BitmapHandle h = &g;
    std::int32_t mode = kModeConvertOnly;
    bool preview = false;
    Bitmap back;
    ASSERT_EQ(e.EnhanceImage(mode, h, back, preview), ImageError::Ok);
    EXPECT_EQ(mode, kModeConvertOnly);
    ASSERT_EQ(back.Width, 33u);
    ASSERT_EQ(back.Height, 21u);
    ASSERT_EQ(back.BitsPerPixel, bits);
    const double top = image::MaxSample(bits);
    for (std::size_t i = 0; i < g.Samples.size(); ++i) {
      // Dark level and below: white; white level and above: black; linear between.
      const double c = std::clamp<double>(g.Samples[i], 100, 3100);
      // The mapping is inverted and linear. For example, sample 1600 gives (3100−1600)·top/3000,
      // which is half of top: 127.5 at 8 bits.
      ASSERT_NEAR(back.Samples[i], (3100 - c) * top / 3000, 0.5) << g.Samples[i] << " at " << bits;
    }
  }
  EXPECT_TRUE(handlers.Log.empty());  // converting needs no parameters
}

// The finished image is the same whatever memory it is made in: none, stale samples of another
// size and depth, or room to spare, which is then used rather than taken afresh.
TEST(EnhanceImageCall, TheFinishedImageIsTheSameInWhateverMemoryItIsMadeIn) {
  // No handler is advised here; output must not depend on the memory `finished` already holds.
  FakeRegistry reg;
  Enhancer e(reg, kPluginKey);
  const Bitmap b = testing::Radiograph(120, 90);
  image::BitmapHandle h = &b;
  bool preview = false;
  for (const std::int32_t wanted : {kModeEnhance, kModeConvertOnly})
    for (const std::int16_t bits : {8, 16}) {
      e.BitDepth = bits;
      std::int32_t mode = wanted;
      Bitmap fresh;
      ASSERT_EQ(e.EnhanceImage(mode, h, fresh, preview), ImageError::Ok);
      for (const Bitmap& start : {testing::Gradient(7, 3, 16), testing::Gradient(200, 100, 12)}) {
        Bitmap finished = start;
        const std::uint16_t* memory = finished.Samples.data();
        // 120×90 needs 10800 samples. The 7×3 start is too small, while the 200×100 start has
        // room, so its buffer must be reused.
        const bool roomy = finished.Samples.capacity() >= b.Samples.size();
        mode = wanted;
        ASSERT_EQ(e.EnhanceImage(mode, h, finished, preview), ImageError::Ok);
        EXPECT_EQ(finished.Width, fresh.Width);
        EXPECT_EQ(finished.Height, fresh.Height);
        EXPECT_EQ(finished.BitsPerPixel, bits);
        EXPECT_EQ(finished.Samples, fresh.Samples) << wanted << " " << bits << " from " << start.Width;
        if (roomy) {
          EXPECT_EQ(finished.Samples.data(), memory);
        }
      }
    }
}

// Every refusal clears `finished`, turns `preview` off and leaves `mode` as passed. Depth 10 and
// modes 1 and −1 are refused, and a bitmap one sample short fails its dimensions check.
TEST(EnhanceImageCall, RefusesWhatItCannotDo) {
  FakeRegistry reg;
  Enhancer e(reg, kPluginKey);
  const Bitmap g = testing::Gradient(4, 4, 16);
  Bitmap broken = g;
  broken.Samples.pop_back();
  const struct {
    const Bitmap* bitmap;
    std::int32_t mode;
    std::int16_t depth;
    ImageError expected;
  } cases[] = {{nullptr, 0, 16, ImageError::NoBitmap},
               {&g, 0, 10, ImageError::BadBitsPerPixel},
               {&g, 1, 16, ImageError::BadMode},
               {&g, -1, 16, ImageError::BadMode},
               {&broken, 0, 16, ImageError::BadDimensions}};
  for (const auto& c : cases) {
    e.BitDepth = c.depth;
    image::BitmapHandle h = c.bitmap;
    std::int32_t mode = c.mode;
    bool preview = true;
    Bitmap finished = g;
    EXPECT_EQ(e.EnhanceImage(mode, h, finished, preview), c.expected);
    EXPECT_TRUE(finished.Samples.empty());
    EXPECT_FALSE(preview);
    EXPECT_EQ(mode, c.mode);
  }
}

TEST(EnhanceImageCall, ThePreviewIsDueAndWrittenAfterwards) {
  // PreviewPathFor replaces the ".raw" ending with "_preview.tif" and keeps the folder.
  EXPECT_EQ(PreviewPathFor("C:\\data\\20150929_074929_1004_1500.raw"),
            "C:\\data\\20150929_074929_1004_1500_preview.tif");
  EXPECT_EQ(PreviewPathFor("x.raw"), "x_preview.tif");

  FakeRegistry reg;
  Enhancer e(reg, kPluginKey);
  const Bitmap b = testing::Radiograph(600, 300);
  image::BitmapHandle h = &b;
  Bitmap finished;
  std::int32_t mode = kModeEnhance;

  // With PreviewPath empty, a requested preview is turned off and WritePreview fails.
  bool preview = true;  // asked for, but nowhere to write it
  ASSERT_EQ(e.EnhanceImage(mode, h, finished, preview), ImageError::Ok);
  EXPECT_FALSE(preview);
  EXPECT_FALSE(e.WritePreview(finished));

  e.PreviewPath = ::testing::TempDir() + "enhance_preview.tif";
  std::remove(e.PreviewPath.c_str());
  preview = true;
  // With a path set, EnhanceImage only reports the preview as due; the file appears only after
  // WritePreview.
  ASSERT_EQ(e.EnhanceImage(mode, h, finished, preview), ImageError::Ok);
  EXPECT_TRUE(preview);
  EXPECT_FALSE(std::ifstream(e.PreviewPath).good());  // not yet: the caller writes it
  ASSERT_TRUE(e.WritePreview(finished));
  std::ifstream in(e.PreviewPath, std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  Bitmap small;
  ASSERT_EQ(image::DecodeTiff(file.data(), file.size(), small), ImageError::Ok);
  EXPECT_EQ(small.BitsPerPixel, 8);
  // 8 bits per pixel, and 600×300 shrinks by the same factor of 3 on both sides.
  EXPECT_EQ(small.Width, 200u);  // 600 / 3
  EXPECT_EQ(small.Height, 100u);
  std::remove(e.PreviewPath.c_str());

  // A folder that does not exist makes WritePreview return false.
  e.PreviewPath = ::testing::TempDir() + "no_such_folder/x/preview.tif";
  EXPECT_FALSE(e.WritePreview(finished));
}

}  // namespace
}  // namespace qx::enhance
