// libtiff as the independent reader and writer: our files decode in libtiff with the same
// pixels and tags, and libtiff's files (both byte orders, several strips) decode in ours.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "outside/image/tiff_codec.h"
#include "tests/image/test_images.h"

namespace qx::image {
namespace {

// Deleter for UniqueTiff, so every early ASSERT return still reaches TIFFClose; in the writing
// test, that close at the end of the inner block is what finishes the file before it is read back.
struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using UniqueTiff = std::unique_ptr<TIFF, TiffCloser>;

// The name is appended directly to TempDir(), with no separator added here.
std::string TempFile(const std::string& name) { return ::testing::TempDir() + name; }

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(TiffWithLibtiff, LibtiffReadsOurFiles) {
  for (int bits : {8, 12, 16}) {
    const Bitmap g = testing::Gradient(301, 257, bits);  // several strips at every depth
    std::vector<std::uint8_t> file;
    // The three strings become DateTime, Software and ImageDescription, read back below through
    // TIFFTAG_DATETIME, TIFFTAG_SOFTWARE and TIFFTAG_IMAGEDESCRIPTION.
    ASSERT_EQ(EncodeTiff(g, bits, {"2015:09:29 07:49:29", "QRT4400X Plugin", "SIMULATED"}, file), ImageError::Ok);
    const std::string path = TempFile("ours_" + std::to_string(bits) + ".tif");
    WriteFile(path, file);

    UniqueTiff tif(TIFFOpen(path.c_str(), "r"));
    ASSERT_TRUE(tif) << bits;
    std::uint32_t width = 0, height = 0;
    std::uint16_t bps = 0, spp = 0, compression = 0, photometric = 0, planar = 0, unit = 0;
    float xres = 0, yres = 0;
    char* datetime = nullptr;
    char* software = nullptr;
    char* description = nullptr;
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_PLANARCONFIG, &planar));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_DATETIME, &datetime));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_SOFTWARE, &software));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &description));
    EXPECT_EQ(width, 301u);
    EXPECT_EQ(height, 257u);
    // 12-bit images are stored with 16 bits per sample; 8 and 16 keep their depth.
    EXPECT_EQ(bps, bits == 8 ? 8 : 16);
    EXPECT_EQ(spp, 1);
    EXPECT_EQ(compression, COMPRESSION_NONE);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    // 500 pixels per centimetre is 10000 µm / 500 = 20 µm per pixel.
    EXPECT_FLOAT_EQ(xres, 500.0f);  // 20 µm pixels
    EXPECT_FLOAT_EQ(yres, 500.0f);
    EXPECT_EQ(unit, RESUNIT_CENTIMETER);
    EXPECT_STREQ(datetime, "2015:09:29 07:49:29");
    EXPECT_STREQ(software, "QRT4400X Plugin");
    EXPECT_STREQ(description, "SIMULATED");
    EXPECT_GT(TIFFNumberOfStrips(tif.get()), 1u);

    // Bytes per row as libtiff computes it: width times 1 or 2 here.
    std::vector<std::uint8_t> line(TIFFScanlineSize(tif.get()));
    for (std::uint32_t y = 0; y < height; ++y) {
      // TIFFReadScanline returns 1 on success; rows are read in increasing order, as uncompressed
      // strips allow.
      ASSERT_EQ(TIFFReadScanline(tif.get(), line.data(), y), 1);
      for (std::uint32_t x = 0; x < width; ++x) {
        // 16-bit values are assembled low byte first: bytes 0x34 then 0x12 give 0x1234.
        const std::uint16_t v = bps == 8 ? line[x] : static_cast<std::uint16_t>(line[2 * x] | line[2 * x + 1] << 8);
        // ConvertSample maps the source value from `bits` to the stored depth; for 8 and 16 the
        // source and target depths are equal.
        const std::uint16_t expected = ConvertSample(g.At(x, y), bits, bits == 12 ? 16 : bits);
        ASSERT_EQ(v, expected) << bits << " bits at " << x << "," << y;
      }
    }
    std::remove(path.c_str());
  }
}

TEST(TiffWithLibtiff, WeReadLibtiffsFiles) {
  // The second mode letter forces libtiff's byte order, so the decoder sees both an II and an MM
  // header.
  for (const char* mode : {"wl", "wb"}) {  // little- and big-endian
    for (int bits : {8, 16}) {
      const Bitmap g = testing::Gradient(45, 31, bits);
      const std::string path = TempFile(std::string("theirs_") + mode + std::to_string(bits) + ".tif");
      {
        UniqueTiff tif(TIFFOpen(path.c_str(), mode));
        ASSERT_TRUE(tif);
        TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, 45u);
        TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, 31u);
        TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Seven rows per strip splits 31 rows into 5 strips: four of 7 and a last one of 3.
        TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, 7u);
        TIFFSetField(tif.get(), TIFFTAG_SOFTWARE, "libtiff");
        // One row of 45 samples at 1 or 2 bytes each.
        std::vector<std::uint8_t> line(std::size_t(45) * (bits / 8));
        for (std::uint32_t y = 0; y < 31; ++y) {
          for (std::uint32_t x = 0; x < 45; ++x) {
            if (bits == 8)
              line[x] = static_cast<std::uint8_t>(g.At(x, y));
            else
              std::memcpy(&line[2 * x], &g.Samples[std::size_t(y) * 45 + x], 2);  // native order: libtiff swaps
          }
          // Each row is written with sample 0, since the configuration is contiguous.
          ASSERT_EQ(TIFFWriteScanline(tif.get(), line.data(), y, 0), 1);
        }
      }
      const auto file = ReadFile(path);
      Bitmap back;
      TiffInfo info;
      // `info` receives the tags the decoder found, used for the Software check.
      ASSERT_EQ(DecodeTiff(file.data(), file.size(), back, &info), ImageError::Ok) << mode << bits;
      EXPECT_EQ(info.Software, "libtiff");
      EXPECT_EQ(back.BitsPerPixel, bits);
      // Exact sample equality, both depths and both byte orders.
      EXPECT_EQ(back.Samples, g.Samples) << mode << bits;
      std::remove(path.c_str());
    }
  }
}

}  // namespace
}  // namespace qx::image
