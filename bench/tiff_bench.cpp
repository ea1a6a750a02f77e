// Our TIFF encoder against libtiff writing the same 16-bit image into memory, both timed in the
// same run: median and worst of repeated runs, and their ratios.
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_timing.h"
#include "outside/image/tiff_codec.h"
#include "tests/image/test_images.h"

namespace {

// A growing memory file for libtiff's client interface.
struct MemoryFile {
  // Bytes grows only through Write. Position may point past the end after a Seek.
  std::vector<std::uint8_t> Bytes;
  toff_t Position = 0;
};

// Copies up to n bytes from Position, limited to what is left; at or past the end it copies 0
// bytes and returns 0.
tmsize_t Read(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  const tmsize_t left = static_cast<tmsize_t>(f->Bytes.size() - std::min<toff_t>(f->Position, f->Bytes.size()));
  const tmsize_t take = std::min(n, left);
  std::memcpy(buf, f->Bytes.data() + f->Position, static_cast<std::size_t>(take));
  f->Position += static_cast<toff_t>(take);
  return take;
}
// Grows the buffer to cover Position + n before copying. Any gap left by a seek past the end is
// zero-filled by resize.
tmsize_t Write(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (f->Position + static_cast<toff_t>(n) > f->Bytes.size()) f->Bytes.resize(f->Position + static_cast<toff_t>(n));
  std::memcpy(f->Bytes.data() + f->Position, buf, static_cast<std::size_t>(n));
  f->Position += static_cast<toff_t>(n);
  return n;
}
// SEEK_SET is absolute, SEEK_CUR is relative to Position, and anything else counts from the end of
// Bytes.
toff_t Seek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  f->Position = whence == SEEK_SET ? off : whence == SEEK_CUR ? f->Position + off : f->Bytes.size() + off;
  return f->Position;
}
// Close has nothing to release, since the MemoryFile lives on LibtiffEncode's stack.
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t h) { return static_cast<MemoryFile*>(h)->Bytes.size(); }
// Returning 0 tells libtiff that no mapping is available.
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}

std::size_t LibtiffEncode(const qx::image::Bitmap& b) {
  MemoryFile file;
  // Mode "wl" opens for writing with little-endian byte order.
  TIFF* tif = TIFFClientOpen("memory", "wl", &file, Read, Write, Seek, Close, Size, Map, Unmap);
  if (!tif) return 0;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, b.Width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, b.Height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Strips of about 64 KiB: 65536 / (1004 * 2) = 32 rows, i.e. 64,256 bytes per strip.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64 * 1024 / (b.Width * 2));
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 500.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 500.0f);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "QRT4400X Plugin");
  TIFFSetField(tif, TIFFTAG_DATETIME, "2015:09:29 07:49:29");
  // One call per row; const_cast only because TIFFWriteScanline takes a non-const buffer.
  for (std::uint32_t y = 0; y < b.Height; ++y)
    TIFFWriteScanline(tif, const_cast<std::uint16_t*>(&b.Samples[std::size_t(y) * b.Width]), y, 0);
  TIFFClose(tif);
  // The size is read after TIFFClose has flushed the strips and directory. 0 means the open
  // failed.
  return file.Bytes.size();
}

}  // namespace

int main() {
  const qx::image::Bitmap image = qx::testing::Radiograph(1004, 1494);  // a small-sensor image after the trims
  // An odd count, so TimeRuns's median, index 20 of 41, is the true middle run.
  constexpr int kRuns = 41;
  std::size_t ourBytes = 0, theirBytes = 0;
  const auto ours = qx::bench::TimeRuns(kRuns, [&] {
    std::vector<std::uint8_t> out;
    // The date and software strings match the libtiff side, so both files carry the same texts.
    qx::image::EncodeTiff(image, 16, {"2015:09:29 07:49:29", "QRT4400X Plugin", ""}, out);
    ourBytes = out.size();
  });
  // Runs after all of ours, with the same image and run count.
  const auto theirs = qx::bench::TimeRuns(kRuns, [&] { theirBytes = LibtiffEncode(image); });
  std::printf("TIFF encoding of a %ux%u 16-bit image, %d runs each\n", image.Width, image.Height, kRuns);
  std::printf("  libtiff (baseline): median %.3f ms, worst %.3f ms, %zu bytes\n", theirs.Median * 1e3,
              theirs.Worst * 1e3, theirBytes);
  std::printf("  ours:               median %.3f ms, worst %.3f ms, %zu bytes\n", ours.Median * 1e3, ours.Worst * 1e3,
              ourBytes);
  // Below 1 means our encoder was faster than libtiff in that figure.
  std::printf("  ratio ours/libtiff: median %.2f, worst %.2f\n", ours.Median / theirs.Median,
              ours.Worst / theirs.Worst);
  return 0;
}
