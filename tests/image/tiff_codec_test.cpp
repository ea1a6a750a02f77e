// The TIFF codec: what it writes reads back exactly, and a block that lies is refused without
// a read past its bytes (the native tree runs this under AddressSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "outside/image/tiff_codec.h"
#include "tests/image/test_images.h"

namespace qx::image {
namespace {

// Uses EXPECT rather than ASSERT so that the helper can return a value; on failure it returns
// whatever the encoder left in out.
std::vector<std::uint8_t> Encode(const Bitmap& b, int bits, const TiffLabels& labels = {}) {
  std::vector<std::uint8_t> out;
  EXPECT_EQ(EncodeTiff(b, bits, labels, out), ImageError::Ok);
  return out;
}

// Written into a caller's buffer full of junk, behind room for a header, the file image is
// byte for byte the one the vector form gives: the padding bytes are written, not inherited.
TEST(TiffCodec, WritesIntoACallersBufferOfTheExactSize) {
  // Each depth appears, with full, partial and absent labels, so the size prediction is checked
  // for different directory contents.
  for (const auto& [w, h, bits, labels] : {std::tuple<std::uint32_t, std::uint32_t, int, TiffLabels>{7, 5, 8, {}},
                                           {7, 5, 8, {"2015:09:29 07:49:29", "QRT4400X Plugins", ""}},
                                           {300, 250, 12, {"2015:09:29 07:49:29", "QRT4400X Plugin", "SIMULATED"}},
                                           {33, 3, 16, {"", "Odd", ""}}}) {
    const Bitmap g = testing::Gradient(w, h, bits);
    const auto expected = Encode(g, bits, labels);
    std::size_t size = 0;
    // TiffFileSize must predict the exact length of the vector form, because the buffer form is
    // given exactly that many bytes.
    ASSERT_EQ(TiffFileSize(g, bits, labels, size), ImageError::Ok);
    ASSERT_EQ(size, expected.size()) << w << "x" << h << " " << bits;
    // 312 bytes of room in front, and every byte is filled with 0xA5, so a byte the encoder skips
    // would differ from the vector form.
    std::vector<std::uint8_t> block(312 + size, 0xA5);
    ASSERT_EQ(EncodeTiff(g, bits, labels, block.data() + 312, size), ImageError::Ok);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin() + 312)) << w << "x" << h << " " << bits;
    EXPECT_EQ(block[311], 0xA5);  // nothing written in front
    // One byte short, or a null buffer, is refused as a bad handle.
    EXPECT_EQ(EncodeTiff(g, bits, labels, block.data(), size - 1), ImageError::BadHandle);
    EXPECT_EQ(EncodeTiff(g, bits, labels, nullptr, size), ImageError::BadHandle);
  }
}

TEST(TiffCodec, WritesAndReadsEachDepth) {
  const TiffLabels labels{"2015:09:29 07:49:29", "QRT4400X Plugin", "SIMULATED image"};
  // 300 x 250 16-bit samples take three strips of 64 KiB at most.
  for (int bits : {8, 12, 16}) {
    const Bitmap g = testing::Gradient(300, 250, bits);
    const auto file = Encode(g, bits, labels);
    Bitmap back;
    TiffInfo info;
    ASSERT_EQ(DecodeTiff(file.data(), file.size(), back, &info), ImageError::Ok) << bits;
    EXPECT_EQ(info.Width, 300u);
    EXPECT_EQ(info.Height, 250u);
    EXPECT_EQ(info.BitsPerPixel, bits == 8 ? 8 : 16);  // 12 bits travel scaled in 16
    EXPECT_DOUBLE_EQ(info.XResolution, 500.0);
    EXPECT_DOUBLE_EQ(info.YResolution, 500.0);
    EXPECT_EQ(info.ResolutionUnit, 3);
    EXPECT_EQ(info.DateTime, "2015:09:29 07:49:29");
    EXPECT_EQ(info.Software, "QRT4400X Plugin");
    EXPECT_EQ(info.Description, "SIMULATED image");
    ASSERT_EQ(back.Samples.size(), g.Samples.size());
    // Converted back to the source depth, each sample must equal the original; for 12 bits this
    // relies on the 12-to-16 rescale being reversible.
    for (std::size_t i = 0; i < g.Samples.size(); ++i)
      ASSERT_EQ(ConvertSample(back.Samples[i], back.BitsPerPixel, bits), g.Samples[i]) << bits << " at " << i;

    // ReadTiffInfo parses the directory alone, without a bitmap to fill.
    TiffInfo only;
    ASSERT_EQ(ReadTiffInfo(file.data(), file.size(), only), ImageError::Ok);
    EXPECT_EQ(only.Width, 300u);
  }
}

// A 16-bit bitmap is saved at 8 bits, so the encoder must rescale from the bitmap's own depth.
TEST(TiffCodec, ConvertsFromTheBitmapsOwnDepth) {
  const Bitmap g = testing::Gradient(9, 4, 16);
  const auto file = Encode(g, 8);
  Bitmap back;
  ASSERT_EQ(DecodeTiff(file.data(), file.size(), back), ImageError::Ok);
  for (std::size_t i = 0; i < g.Samples.size(); ++i) EXPECT_EQ(back.Samples[i], ConvertSample(g.Samples[i], 16, 8));
  std::vector<std::uint8_t> out;
  // 10 bits is refused, and so is a sample count that does not match width times height.
  EXPECT_EQ(EncodeTiff(g, 10, {}, out), ImageError::BadBitsPerPixel);
  Bitmap broken = g;
  broken.Samples.resize(3);
  EXPECT_EQ(EncodeTiff(broken, 16, {}, out), ImageError::BadDimensions);
  // Neither refused call leaves bytes in out.
  EXPECT_TRUE(out.empty());
}

// Positions in a file written from a 3 x 2 8-bit image without labels: header (8), pixels
// (6), then the directory at 14 with 13 entries of 12 bytes from offset 16.
constexpr std::size_t kIfd = 14;
// After the 2-byte entry count, each entry takes 12 bytes: the tag at +0, the type at +2, the
// count at +4 and the value at +8. For example, EntryAt(5) = 14 + 2 + 60 = 76.
std::size_t EntryAt(int index) { return kIfd + 2 + 12 * std::size_t(index); }
// The indexes of the first nine entries, in the order the encoder writes its directory for the
// small unlabelled file.
enum {
  kWidthEntry = 0,
  kHeightEntry,
  kBitsEntry,
  kCompressionEntry,
  kPhotometricEntry,
  kOffsetsEntry,
  kSppEntry,
  kRowsEntry,
  kCountsEntry
};

// Little-endian, low byte first, as the file's header declares.
void Put16(std::vector<std::uint8_t>& f, std::size_t at, std::uint16_t v) {
  f[at] = static_cast<std::uint8_t>(v);
  f[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes the low half first, then the high half.
void Put32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
  Put16(f, at, static_cast<std::uint16_t>(v));
  Put16(f, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// The tags of the first directory, in the order the file lists them.
std::vector<std::uint16_t> DirectoryTags(const std::vector<std::uint8_t>& f) {
  // Reads the directory offset from header bytes 4 to 7. The top byte is widened before its shift
  // by 24, because a byte of 128 or more would overflow an int.
  const std::size_t ifd = f[4] | f[5] << 8 | f[6] << 16 | std::size_t(f[7]) << 24;
  std::vector<std::uint16_t> tags;
  // The entry count is the 2 bytes at the directory; each tag is the first 2 bytes of its 12-byte
  // entry.
  for (std::size_t i = 0, n = f[ifd] | f[ifd + 1] << 8; i < n; ++i)
    tags.push_back(static_cast<std::uint16_t>(f[ifd + 2 + 12 * i] | f[ifd + 3 + 12 * i] << 8));
  return tags;
}

TEST(TiffCodec, LabelsGoIntoTheDirectoryInTagOrderAndEmptyOnesAreLeftOut) {
  constexpr std::uint16_t kDescriptionTag = 270, kSoftwareTag = 305, kDateTimeTag = 306;
  const struct {
    TiffLabels labels;
    std::vector<std::uint16_t> present, absent;
  } cases[] = {
      {{"2015:09:29 07:49:29", "QRT", "SIMULATED"}, {kDescriptionTag, kSoftwareTag, kDateTimeTag}, {}},
      {{"2015:09:29 07:49:29", "QRT", ""}, {kSoftwareTag, kDateTimeTag}, {kDescriptionTag}},
      {{"", "", "SIMULATED"}, {kDescriptionTag}, {kSoftwareTag, kDateTimeTag}},
  };
  for (const auto& c : cases) {
    const auto file = Encode(testing::Gradient(3, 2, 8), 8, c.labels);
    const auto tags = DirectoryTags(file);
    // Sorted tags with no equal neighbours means ascending order with no tag written twice.
    EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end())) << c.labels.Description;
    EXPECT_EQ(std::adjacent_find(tags.begin(), tags.end()), tags.end()) << c.labels.Description;
    for (auto t : c.present) EXPECT_NE(std::find(tags.begin(), tags.end(), t), tags.end()) << t;
    for (auto t : c.absent) EXPECT_EQ(std::find(tags.begin(), tags.end(), t), tags.end()) << t;
    TiffInfo info;
    ASSERT_EQ(ReadTiffInfo(file.data(), file.size(), info), ImageError::Ok);
    // An empty description is read back as empty.
    EXPECT_EQ(info.Description, c.labels.Description);
  }
}

TEST(TiffCodec, RefusesBlocksThatLie) {
  const Bitmap small = testing::Gradient(3, 2, 8);
  const auto good = Encode(small, 8);
  // Checks that the header points at offset 14 and that the entry at kOffsetsEntry carries the low
  // byte of tag 273, so the edits below hit the fields they name.
  ASSERT_EQ(good[4], kIfd);
  ASSERT_EQ(good[EntryAt(kOffsetsEntry)], 273 & 0xFF);

  using Edit = void (*)(std::vector<std::uint8_t>&);
  const struct {
    const char* what;
    Edit edit;
    ImageError expected;
  } cases[] = {
      {"no magic", [](auto& f) { f[0] = 'X'; }, ImageError::NotTiff},
      {"wrong version", [](auto& f) { Put16(f, 2, 43); }, ImageError::NotTiff},
      {"directory beyond the data", [](auto& f) { Put32(f, 4, 0xFFFFFFF0u); }, ImageError::CorruptTiff},
      {"directory inside the header", [](auto& f) { Put32(f, 4, 2); }, ImageError::CorruptTiff},
      {"more entries than bytes", [](auto& f) { Put16(f, kIfd, 0xFFFF); }, ImageError::CorruptTiff},
      {"no entries", [](auto& f) { Put16(f, kIfd, 0); }, ImageError::CorruptTiff},
      {"strip beyond the data", [](auto& f) { Put32(f, EntryAt(kOffsetsEntry) + 8, 0x7FFFFFF0u); },
       ImageError::CorruptTiff},
      {"strip running past the end", [](auto& f) { Put32(f, EntryAt(kOffsetsEntry) + 8, std::uint32_t(f.size() - 3)); },
       ImageError::CorruptTiff},
      {"strip shorter than its rows", [](auto& f) { Put32(f, EntryAt(kCountsEntry) + 8, 5); }, ImageError::CorruptTiff},
      {"more strips than offsets", [](auto& f) { Put32(f, EntryAt(kRowsEntry) + 8, 1); }, ImageError::CorruptTiff},
      {"offset array beyond the data",
       [](auto& f) {
         // 0x40000000 strips of 4-byte offsets wrap to 0 bytes in 32-bit arithmetic, so a size
         // check that wraps would pass.
         Put32(f, EntryAt(kOffsetsEntry) + 4, 0x40000000u);  // count * 4 overflows 32 bits
       },
       ImageError::CorruptTiff},
      {"zero rows per strip", [](auto& f) { Put32(f, EntryAt(kRowsEntry) + 8, 0); }, ImageError::CorruptTiff},
      {"width 0", [](auto& f) { Put32(f, EntryAt(kWidthEntry) + 8, 0); }, ImageError::CorruptTiff},
      {"absurd width", [](auto& f) { Put32(f, EntryAt(kWidthEntry) + 8, 0xFFFFFFFFu); }, ImageError::BadDimensions},
      {"width a rational", [](auto& f) { Put16(f, EntryAt(kWidthEntry) + 2, 5); }, ImageError::CorruptTiff},
      {"width of an unknown type", [](auto& f) { Put16(f, EntryAt(kWidthEntry) + 2, 99); }, ImageError::CorruptTiff},
      {"compression of an unknown type", [](auto& f) { Put16(f, EntryAt(kCompressionEntry) + 2, 99); },
       ImageError::CorruptTiff},
      {"bits per sample of an unknown type", [](auto& f) { Put16(f, EntryAt(kBitsEntry) + 2, 0); },
       ImageError::CorruptTiff},
      {"photometric of an unknown type", [](auto& f) { Put16(f, EntryAt(kPhotometricEntry) + 2, 13); },
       ImageError::CorruptTiff},
      {"strip counting more than the image", [](auto& f) { Put32(f, EntryAt(kCountsEntry) + 8, 7); },
       ImageError::CorruptTiff},
      {"compressed", [](auto& f) { Put16(f, EntryAt(kCompressionEntry) + 8, 5); }, ImageError::UnsupportedTiff},
      {"12-bit packed", [](auto& f) { Put16(f, EntryAt(kBitsEntry) + 8, 12); }, ImageError::UnsupportedTiff},
      {"colour", [](auto& f) { Put16(f, EntryAt(kSppEntry) + 8, 3); }, ImageError::UnsupportedTiff},
      {"palette", [](auto& f) { Put16(f, EntryAt(kPhotometricEntry) + 8, 3); }, ImageError::UnsupportedTiff},
  };
  // Each case edits its own copy of the good file.
  for (const auto& c : cases) {
    auto file = good;
    c.edit(file);
    // The output starts as a copy of the source image, so unchanged samples show that a refused
    // decode wrote nothing into it.
    Bitmap out = small;
    EXPECT_EQ(DecodeTiff(file.data(), file.size(), out), c.expected) << c.what;
    EXPECT_EQ(out.Samples, small.Samples) << c.what;  // untouched
    TiffInfo info;
    // The header-only reader must give the same verdict as the full decode.
    EXPECT_EQ(ReadTiffInfo(file.data(), file.size(), info), c.expected) << c.what;
  }
}

TEST(TiffCodec, EveryTruncationIsRefused) {
  const auto file = Encode(testing::Gradient(5, 3, 16), 16, {"2015:09:29 07:49:29", "QRT", "SIMULATED"});
  for (std::size_t n = 0; n < file.size(); ++n) {
    // A copy of exactly n bytes, so that a read past them is caught.
    std::vector<std::uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(n));
    Bitmap out;
    // Any error is accepted, because which check fails first depends on where the cut falls.
    EXPECT_NE(DecodeTiff(cut.data(), cut.size(), out), ImageError::Ok) << n;
  }
  Bitmap out;
  // A null block of length 0 is refused as no TIFF.
  EXPECT_EQ(DecodeTiff(nullptr, 0, out), ImageError::NotTiff);
}

TEST(TiffCodec, WhiteIsZeroIsTurnedAround) {
  const Bitmap g = testing::Gradient(3, 2, 8);  // the layout of RefusesBlocksThatLie
  auto file = Encode(g, 8);
  // Sets the value field of the photometric entry to 0, the white-is-zero interpretation.
  Put16(file, EntryAt(kPhotometricEntry) + 8, 0);
  Bitmap back;
  ASSERT_EQ(DecodeTiff(file.data(), file.size(), back), ImageError::Ok);
  // At 8 bits the decoder turns each sample v into 255 - v; for example, 31 comes back as 224.
  for (std::size_t i = 0; i < g.Samples.size(); ++i) EXPECT_EQ(back.Samples[i], 255 - g.Samples[i]);
}

}  // namespace
}  // namespace qx::image
