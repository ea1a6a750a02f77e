/*
 * Encodes bitmaps into little-endian, uncompressed, single-sample TIFF file images, and decodes
 * such images in either byte order. Writing has two phases. PlanTiff fixes the whole layout (strip
 * offsets, directory entries, total size), so TiffFileSize can report the size and EncodeTiff can
 * fill a buffer of exactly that size through WriteTiff. Reading starts with Parse, which checks
 * the header, the first directory and every strip against the data size. Only after that do
 * ReadTiffInfo or DecodeTiff use the data. DecodeTiff then turns each strip into samples,
 * inverting them when white is zero.
 */
#include "outside/image/tiff_codec.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace qx::image {

namespace {

// Tags this codec writes or reads.
enum Tag : std::uint16_t {
  kNewSubfileType = 254,
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kImageDescription = 270,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kXResolution = 282,
  kYResolution = 283,
  kPlanarConfig = 284,
  kResolutionUnit = 296,
  kSoftware = 305,
  kDateTime = 306,
  kSampleFormat = 339,
};

enum Type : std::uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

// Returns the byte size of one value of a field type. It returns 0 for an unknown type, which is
// how Parse recognises one.
std::uint64_t TypeSize(std::uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;  // BYTE ASCII SBYTE UNDEFINED
    case 3:
    case 8: return 2;  // SHORT SSHORT
    case 4:
    case 9:
    case 11: return 4;  // LONG SLONG FLOAT
    case 5:
    case 10:
    case 12: return 8;  // RATIONAL SRATIONAL DOUBLE
    default: return 0;
  }
}

// PlanTiff picks the rows per strip to stay near this size. For a width of 1000 at 16 bits, rows
// are 2000 bytes, so 65536 / 2000 gives 32 rows per strip.
constexpr std::uint32_t kStripTargetBytes = 64 * 1024;

// ---- writing ----

struct Entry {
  std::uint16_t Tag, Type;
  std::uint32_t Count;
  // A value of up to 4 bytes is stored inside the directory entry. A longer one is written after
  // the directory and the entry holds its offset.
  std::vector<std::uint8_t> Value;  // little-endian bytes
};

Entry ShortEntry(std::uint16_t tag, std::uint16_t v) {
  return {tag, kShort, 1, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}};
}

Entry LongsEntry(std::uint16_t tag, const std::vector<std::uint32_t>& vs) {
  Entry e{tag, kLong, static_cast<std::uint32_t>(vs.size()), {}};
  for (auto v : vs)
    for (int i = 0; i < 4; ++i) e.Value.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return e;
}

// A rational is two LONGs, numerator then denominator: one 8-byte value, so it is always stored
// after the directory.
Entry RationalEntry(std::uint16_t tag, std::uint32_t num, std::uint32_t den) {
  Entry e = LongsEntry(tag, {num, den});
  e.Type = kRational;
  e.Count = 1;
  return e;
}

// The count includes the closing NUL. "abc" gives Count 4 and fits in the entry; anything longer
// goes after the directory.
Entry AsciiEntry(std::uint16_t tag, const std::string& text) {
  Entry e{tag, kAscii, 0, std::vector<std::uint8_t>(text.begin(), text.end())};
  e.Value.push_back(0);
  e.Count = static_cast<std::uint32_t>(e.Value.size());
  return e;
}

// ---- reading ----

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size, bool bigEndian) : d_(data), size_(size), big_(bigEndian) {}
  // Written as at <= size and bytes <= size - at, so the sum at + bytes cannot overflow.
  bool Has(std::uint64_t at, std::uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
  // There is no bounds check here. Callers must have proved the range with Has, as Parse does for
  // every value it keeps.
  std::uint16_t U16(std::uint64_t at) const {
    const std::uint8_t* p = d_ + at;
    return big_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
  }
  std::uint32_t U32(std::uint64_t at) const {
    // Big-endian puts the high half first; little-endian puts the low half first.
    return big_ ? (std::uint32_t(U16(at)) << 16 | U16(at + 2)) : (std::uint32_t(U16(at + 2)) << 16 | U16(at));
  }
  const std::uint8_t* At(std::uint64_t at) const { return d_ + at; }
  bool BigEndian() const { return big_; }

 private:
  const std::uint8_t* d_;
  std::size_t size_;
  bool big_;
};

// One directory entry whose value lies within the data.
struct Field {
  std::uint16_t Type = 0;
  std::uint32_t Count = 0;
  std::uint64_t ValueAt = 0;  // where the value bytes are
};

// The tags the reader takes a value from.
bool ReadsTag(std::uint16_t tag) {
  for (std::uint16_t t : {kImageWidth, kImageLength, kBitsPerSample, kCompression, kPhotometric, kStripOffsets,
                          kSamplesPerPixel, kRowsPerStrip, kStripByteCounts, kXResolution, kYResolution, kPlanarConfig,
                          kResolutionUnit, kSampleFormat, kDateTime, kSoftware, kImageDescription})
    if (t == tag) return true;
  return false;
}

ImageError ReadNumbers(const Reader& r, const Field& f, std::vector<std::uint32_t>& out) {
  // Only integer types are accepted. A RATIONAL or ASCII value given for a numeric tag gives
  // CorruptTiff.
  if (f.Type != kShort && f.Type != kLong && f.Type != kByte) return ImageError::CorruptTiff;
  out.clear();
  // Count is bounded because Parse checked that the field's Count times type size bytes lie within
  // the data.
  out.reserve(f.Count);
  for (std::uint32_t i = 0; i < f.Count; ++i) {
    if (f.Type == kShort)
      out.push_back(r.U16(f.ValueAt + 2ull * i));
    else if (f.Type == kLong)
      out.push_back(r.U32(f.ValueAt + 4ull * i));
    else
      out.push_back(*r.At(f.ValueAt + i));
  }
  return ImageError::Ok;
}

struct Parsed {
  TiffInfo Info;
  bool WhiteIsZero = false;
  std::vector<std::uint32_t> StripOffsets, StripCounts;
  std::uint32_t RowsPerStrip = 0;
};

// Stops at the first NUL or after Count bytes, whichever comes first. A field of another type
// gives an empty string.
std::string ReadAscii(const Reader& r, const Field& f) {
  if (f.Type != kAscii) return {};
  const char* p = reinterpret_cast<const char*>(r.At(f.ValueAt));
  return std::string(p, std::find(p, p + f.Count, '\0'));
}

double ReadRational(const Reader& r, const Field& f) {
  if (f.Type != kRational || f.Count < 1) return 0;
  const std::uint32_t num = r.U32(f.ValueAt), den = r.U32(f.ValueAt + 4);
  // A zero denominator gives 0 instead of a division by zero.
  return den == 0 ? 0 : double(num) / den;
}

ImageError Parse(const std::uint8_t* data, std::size_t size, Parsed& p) {
  // Eight bytes are the minimum: byte order, the number 42, and the offset of the first directory.
  if (data == nullptr || size < 8) return ImageError::NotTiff;
  bool big;
  if (data[0] == 'I' && data[1] == 'I')
    big = false;
  else if (data[0] == 'M' && data[1] == 'M')
    big = true;
  else
    return ImageError::NotTiff;
  const Reader r(data, size, big);
  if (r.U16(2) != 42) return ImageError::NotTiff;

  const std::uint64_t ifd = r.U32(4);
  // An offset below 8 would overlap the header.
  if (ifd < 8 || !r.Has(ifd, 2)) return ImageError::CorruptTiff;
  const std::uint16_t entries = r.U16(ifd);
  // The directory, its entries and the next-directory offset must all lie within the data before
  // any entry is read.
  if (entries == 0 || !r.Has(ifd + 2, 12ull * entries + 4)) return ImageError::CorruptTiff;

  std::map<std::uint16_t, Field> fields;
  for (std::uint16_t i = 0; i < entries; ++i) {
    const std::uint64_t e = ifd + 2 + 12ull * i;
    Field f;
    const std::uint16_t tag = r.U16(e);
    f.Type = r.U16(e + 2);
    f.Count = r.U32(e + 4);
    // This cannot overflow: at most 8 times 0xFFFFFFFF, held in 64 bits.
    const std::uint64_t bytes = TypeSize(f.Type) * f.Count;
    // A type this reader does not know: skipped for a tag it does not need; for one it reads
    // (most have a default) refused, so that a default never stands in for an unreadable value.
    if (TypeSize(f.Type) == 0) {
      if (ReadsTag(tag)) return ImageError::CorruptTiff;
      continue;
    }
    // A value of 4 bytes or fewer sits in the entry itself at e + 8; a longer one is at the offset
    // stored there.
    f.ValueAt = bytes <= 4 ? e + 8 : r.U32(e + 8);
    if (!r.Has(f.ValueAt, bytes)) return ImageError::CorruptTiff;
    // When a tag repeats, the later entry replaces the earlier one.
    fields[tag] = f;
  }

  // Reads one numeric tag. A missing tag gives the fallback; a tag with no values or a non-integer
  // type gives CorruptTiff.
  auto number = [&](std::uint16_t tag, std::uint32_t fallback, std::uint32_t& out) -> ImageError {
    auto it = fields.find(tag);
    if (it == fields.end()) {
      out = fallback;
      return ImageError::Ok;
    }
    std::vector<std::uint32_t> v;
    if (it->second.Count < 1) return ImageError::CorruptTiff;
    Field first = it->second;
    first.Count = 1;  // a per-sample tag: the first value speaks for all
    if (ReadNumbers(r, first, v) != ImageError::Ok) return ImageError::CorruptTiff;
    out = v[0];
    return ImageError::Ok;
  };

  // These are the fallbacks for absent tags. A missing BitsPerSample leaves 1, which the depth
  // check below turns into UnsupportedTiff. The rows fallback 0xFFFFFFFF means a single strip.
  std::uint32_t width = 0, height = 0, bits = 1, compression = 1, photometric = 1, spp = 1, planar = 1,
                sampleFormat = 1, rows = 0xFFFFFFFFu, unit = 2;
  for (auto [tag, fallback, target] : {std::tuple<std::uint16_t, std::uint32_t, std::uint32_t*>{kImageWidth, 0, &width},
                                       {kImageLength, 0, &height},
                                       {kBitsPerSample, 1, &bits},
                                       {kCompression, 1, &compression},
                                       {kPhotometric, 1, &photometric},
                                       {kSamplesPerPixel, 1, &spp},
                                       {kPlanarConfig, 1, &planar},
                                       {kSampleFormat, 1, &sampleFormat},
                                       {kRowsPerStrip, 0xFFFFFFFFu, &rows},
                                       {kResolutionUnit, 2, &unit}}) {
    if (const ImageError e = number(tag, fallback, *target); e != ImageError::Ok) return e;
  }
  // The fallback 0 cannot stand in for the dimensions, and the strip tags have no fallback, so all
  // four must be present.
  if (!fields.count(kImageWidth) || !fields.count(kImageLength) || !fields.count(kStripOffsets) ||
      !fields.count(kStripByteCounts))
    return ImageError::CorruptTiff;
  if (width == 0 || height == 0) return ImageError::CorruptTiff;
  if (!ValidDimensions(width, height)) return ImageError::BadDimensions;
  // Only one of each is accepted: uncompressed, one unsigned sample of 8 or 16 bits, grey with
  // white as zero (0) or black as zero (1).
  if (compression != 1 || spp != 1 || planar != 1 || sampleFormat != 1 || (bits != 8 && bits != 16) ||
      (photometric != 0 && photometric != 1))
    return ImageError::UnsupportedTiff;
  // A zero would divide by zero in the strip count below.
  if (rows == 0) return ImageError::CorruptTiff;

  // The clamp turns the single-strip fallback into height rows. For a height of 100 with 32 rows
  // per strip, there are 4 strips.
  p.RowsPerStrip = std::min(rows, height);
  const std::uint32_t strips = (height + p.RowsPerStrip - 1) / p.RowsPerStrip;
  if (ReadNumbers(r, fields[kStripOffsets], p.StripOffsets) != ImageError::Ok ||
      ReadNumbers(r, fields[kStripByteCounts], p.StripCounts) != ImageError::Ok)
    return ImageError::CorruptTiff;
  if (p.StripOffsets.size() != strips || p.StripCounts.size() != strips) return ImageError::CorruptTiff;

  const std::uint64_t rowBytes = std::uint64_t(width) * (bits / 8);
  std::uint64_t total = 0;
  for (std::uint32_t s = 0; s < strips; ++s) {
    // The last strip may be shorter. In the 100-row example, strip 3 holds 100 - 96 = 4 rows.
    const std::uint64_t stripRows = std::min<std::uint64_t>(p.RowsPerStrip, height - std::uint64_t(s) * p.RowsPerStrip);
    const std::uint64_t need = stripRows * rowBytes;
    // Each strip must both declare and contain the bytes of its rows. This lets DecodeTiff read
    // without checking again.
    if (p.StripCounts[s] < need || !r.Has(p.StripOffsets[s], need)) return ImageError::CorruptTiff;
    total += p.StripCounts[s];
  }
  // Uncompressed strips hold the image and nothing more: a larger total is a lie about it.
  if (total > rowBytes * height) return ImageError::CorruptTiff;

  p.Info.Width = width;
  p.Info.Height = height;
  p.Info.BitsPerPixel = static_cast<int>(bits);
  p.Info.ResolutionUnit = static_cast<int>(unit);
  if (fields.count(kXResolution)) p.Info.XResolution = ReadRational(r, fields[kXResolution]);
  if (fields.count(kYResolution)) p.Info.YResolution = ReadRational(r, fields[kYResolution]);
  if (fields.count(kDateTime)) p.Info.DateTime = ReadAscii(r, fields[kDateTime]);
  if (fields.count(kSoftware)) p.Info.Software = ReadAscii(r, fields[kSoftware]);
  if (fields.count(kImageDescription)) p.Info.Description = ReadAscii(r, fields[kImageDescription]);
  // Recorded so that DecodeTiff inverts the samples.
  p.WhiteIsZero = photometric == 0;
  return ImageError::Ok;
}

}  // namespace

namespace {

// Where everything of a written file goes: the header, the strips right behind it, the
// directory after the pixels, then the values that do not fit into their entries.
struct TiffLayout {
  int FileBits = 0;
  std::uint32_t RowsPerStrip = 0;
  std::size_t PixelBytes = 0;
  std::size_t Directory = 0;  // offset of the directory, even
  std::vector<Entry> Entries;
  std::size_t Size = 0;  // the whole file image
};

ImageError PlanTiff(const Bitmap& b, int bitsPerPixel, const TiffLabels& labels, TiffLayout& t) {
  if (!ValidBitsPerPixel(bitsPerPixel) || !ValidBitsPerPixel(b.BitsPerPixel)) return ImageError::BadBitsPerPixel;
  if (!ValidDimensions(b.Width, b.Height) || b.Samples.size() != std::size_t(b.Width) * b.Height)
    return ImageError::BadDimensions;
  // Depths 12 and 16 are both stored as 16-bit samples; only 8 bits is stored as 8-bit.
  t.FileBits = bitsPerPixel == 8 ? 8 : 16;
  const std::uint32_t rowBytes = b.Width * (t.FileBits / 8);
  // At least one row per strip and at most the height. At a width of 40000 and 16 bits, a row is
  // 80000 bytes, so each strip holds 1 row.
  t.RowsPerStrip = std::min(b.Height, std::max<std::uint32_t>(1, kStripTargetBytes / rowBytes));
  const std::uint32_t strips = (b.Height + t.RowsPerStrip - 1) / t.RowsPerStrip;
  std::vector<std::uint32_t> offsets, counts;
  offsets.reserve(strips);
  counts.reserve(strips);
  for (std::uint32_t s = 0; s < strips; ++s) {
    // The strips follow the 8-byte header with no gaps between them.
    offsets.push_back(static_cast<std::uint32_t>(8 + std::size_t(s) * t.RowsPerStrip * rowBytes));
    // The last strip counts only the rows that remain.
    counts.push_back(std::min(t.RowsPerStrip, b.Height - s * t.RowsPerStrip) * rowBytes);
  }
  t.PixelBytes = std::size_t(rowBytes) * b.Height;
  t.Entries = {
      LongsEntry(kImageWidth, {b.Width}),
      LongsEntry(kImageLength, {b.Height}),
      ShortEntry(kBitsPerSample, static_cast<std::uint16_t>(t.FileBits)),
      ShortEntry(kCompression, 1),
      ShortEntry(kPhotometric, 1),  // black is 0
      LongsEntry(kStripOffsets, offsets),
      ShortEntry(kSamplesPerPixel, 1),
      LongsEntry(kRowsPerStrip, {t.RowsPerStrip}),
      LongsEntry(kStripByteCounts, counts),
      RationalEntry(kXResolution, kPixelsPerCm, 1),
      RationalEntry(kYResolution, kPixelsPerCm, 1),
      ShortEntry(kPlanarConfig, 1),
      ShortEntry(kResolutionUnit, 3),  // centimetre
  };
  if (!labels.Software.empty()) t.Entries.push_back(AsciiEntry(kSoftware, labels.Software));
  // Only a date-time of exactly 19 characters is written; any other length is left out.
  if (labels.DateTime.size() == 19) t.Entries.push_back(AsciiEntry(kDateTime, labels.DateTime));
  if (!labels.Description.empty()) t.Entries.push_back(AsciiEntry(kImageDescription, labels.Description));
  // Readers expect the directory in ascending tag order.
  std::stable_sort(t.Entries.begin(), t.Entries.end(), [](const Entry& a, const Entry& b) { return a.Tag < b.Tag; });
  const std::size_t pixelsEnd = 8 + t.PixelBytes;
  // Pads the pixel data to an even length. For example, 8 + 3 pixel bytes end at 11, so the
  // directory starts at 12.
  t.Directory = pixelsEnd + pixelsEnd % 2;
  // 2 bytes for the entry count, 12 per entry, and 4 for the next-directory offset.
  t.Size = t.Directory + 2 + 12 * t.Entries.size() + 4;
  for (const auto& e : t.Entries)
    if (e.Value.size() > 4) t.Size += e.Value.size() + e.Value.size() % 2;
  if (t.Size > 0xFFFFFFFFu) return ImageError::BadDimensions;  // offsets are 32 bits
  return ImageError::Ok;
}

// Writes little-endian values into a buffer whose size the layout has fixed.
class BufferWriter {
 public:
  // There are no bounds checks; the buffer size comes from PlanTiff.
  explicit BufferWriter(std::uint8_t* at) : p_(at) {}
  void U16(std::uint16_t v) {
    *p_++ = static_cast<std::uint8_t>(v);
    *p_++ = static_cast<std::uint8_t>(v >> 8);
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void Bytes(const std::uint8_t* d, std::size_t n) {
    std::copy(d, d + n, p_);
    p_ += n;
  }
  void Zeros(std::size_t n) {
    std::fill(p_, p_ + n, std::uint8_t{0});
    p_ += n;
  }

 private:
  std::uint8_t* p_;
};

// The samples of `b` at the file's depth into `p`. 12 bits: the samples are brought to 4096
// levels, then scaled to the 16-bit range they are stored in. A change of depth goes through a
// table of one entry per level of the bitmap.
void WritePixels(const Bitmap& b, int bitsPerPixel, int fileBits, std::uint8_t* p) {
  // A 12-bit bitmap always goes through the table, because a 12-bit file stores its samples scaled
  // to 16 bits.
  const bool sameDepth = b.BitsPerPixel == bitsPerPixel && bitsPerPixel != 12;
  std::vector<std::uint16_t> table;
  if (!sameDepth) {
    // One entry per level of the bitmap. Samples above the top are clamped to it before the
    // lookup, so the index stays in range.
    table.resize(std::size_t(MaxSample(b.BitsPerPixel)) + 1);
    for (std::size_t s = 0; s < table.size(); ++s) {
      std::uint16_t v = ConvertSample(static_cast<std::uint16_t>(s), b.BitsPerPixel, bitsPerPixel);
      if (bitsPerPixel == 12) v = ConvertSample(v, 12, 16);
      table[s] = v;
    }
  }
  const std::uint16_t top = MaxSample(b.BitsPerPixel);
  const std::size_t n = b.Samples.size();
  const std::uint16_t* in = b.Samples.data();
  if (fileBits == 8 && sameDepth) {
    // Equal 8-bit depths are copied one byte per sample.
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(in[i]);
  } else if (fileBits == 8) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(table[in[i] < top ? in[i] : top]);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      // Stored low byte first, matching the "II" header.
      const std::uint16_t v = sameDepth ? in[i] : table[in[i] < top ? in[i] : top];
      p[2 * i] = static_cast<std::uint8_t>(v);
      p[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
  }
}

void WriteTiff(const Bitmap& b, int bitsPerPixel, const TiffLayout& t, std::uint8_t* out) {
  BufferWriter w(out);
  const std::uint8_t magic[4] = {'I', 'I', 42, 0};
  w.Bytes(magic, 4);
  // The directory offset is known from the layout, so it can be written before the pixels.
  w.U32(static_cast<std::uint32_t>(t.Directory));
  WritePixels(b, bitsPerPixel, t.FileBits, out + 8);
  // WritePixels writes through its own pointer, so the writer is moved past the pixel bytes.
  w = BufferWriter(out + 8 + t.PixelBytes);
  // Writes the 0 or 1 byte of padding that PlanTiff added before the directory.
  w.Zeros(t.Directory - 8 - t.PixelBytes);
  w.U16(static_cast<std::uint16_t>(t.Entries.size()));
  // Long values start after the directory and its next offset, the same arithmetic PlanTiff used
  // for Size.
  std::size_t extra = t.Directory + 2 + 12 * t.Entries.size() + 4;
  for (const auto& e : t.Entries) {
    w.U16(e.Tag);
    w.U16(e.Type);
    w.U32(e.Count);
    if (e.Value.size() <= 4) {
      w.Bytes(e.Value.data(), e.Value.size());
      w.Zeros(4 - e.Value.size());
    } else {
      // The offset advances by the padded size, matching the padding written below and counted in
      // PlanTiff.
      w.U32(static_cast<std::uint32_t>(extra));
      extra += e.Value.size() + (e.Value.size() % 2);
    }
  }
  w.U32(0);  // no further image
  // This second pass uses the same entry order, so each value lands at the offset given to it
  // above.
  for (const auto& e : t.Entries) {
    if (e.Value.size() <= 4) continue;
    w.Bytes(e.Value.data(), e.Value.size());
    w.Zeros(e.Value.size() % 2);
  }
}

}  // namespace

ImageError TiffFileSize(const Bitmap& b, int bitsPerPixel, const TiffLabels& labels, std::size_t& size) {
  TiffLayout t;
  if (const ImageError e = PlanTiff(b, bitsPerPixel, labels, t); e != ImageError::Ok) return e;
  size = t.Size;
  return ImageError::Ok;
}

ImageError EncodeTiff(const Bitmap& b, int bitsPerPixel, const TiffLabels& labels, std::uint8_t* out,
                      std::size_t size) {
  TiffLayout t;
  if (const ImageError e = PlanTiff(b, bitsPerPixel, labels, t); e != ImageError::Ok) return e;
  // The buffer must be exactly the planned size, which TiffFileSize gives for the same bitmap,
  // depth and labels.
  if (out == nullptr || size != t.Size) return ImageError::BadHandle;
  WriteTiff(b, bitsPerPixel, t, out);
  return ImageError::Ok;
}

ImageError EncodeTiff(const Bitmap& b, int bitsPerPixel, const TiffLabels& labels, std::vector<std::uint8_t>& out) {
  TiffLayout t;
  if (const ImageError e = PlanTiff(b, bitsPerPixel, labels, t); e != ImageError::Ok) return e;
  std::vector<std::uint8_t> file(t.Size);
  WriteTiff(b, bitsPerPixel, t, file.data());
  // out is replaced only after the whole file image is written.
  out = std::move(file);
  return ImageError::Ok;
}

ImageError ReadTiffInfo(const std::uint8_t* data, std::size_t size, TiffInfo& info) {
  Parsed p;
  const ImageError e = Parse(data, size, p);
  // info is left unchanged on failure.
  if (e == ImageError::Ok) info = p.Info;
  return e;
}

ImageError DecodeTiff(const std::uint8_t* data, std::size_t size, Bitmap& out, TiffInfo* info) {
  Parsed p;
  if (const ImageError e = Parse(data, size, p); e != ImageError::Ok) return e;
  // Parse has already accepted "II" or "MM", so the first byte alone decides the byte order.
  const Reader r(data, size, data[0] == 'M');
  Bitmap b;
  b.Width = p.Info.Width;
  b.Height = p.Info.Height;
  b.BitsPerPixel = p.Info.BitsPerPixel;
  b.Samples.assign(std::size_t(b.Width) * b.Height, 0);
  const std::uint16_t top = MaxSample(b.BitsPerPixel);
  std::size_t i = 0;
  for (std::size_t s = 0; s < p.StripOffsets.size(); ++s) {
    const std::uint32_t first = static_cast<std::uint32_t>(s * p.RowsPerStrip);
    const std::uint32_t rows = std::min(p.RowsPerStrip, b.Height - first);
    const std::size_t n = std::size_t(rows) * b.Width;
    const std::uint64_t at = p.StripOffsets[s];
    for (std::size_t k = 0; k < n; ++k, ++i) {
      // No checks here: Parse proved that every strip holds its rows within the data.
      std::uint16_t v = b.BitsPerPixel == 8 ? *r.At(at + k) : r.U16(at + 2 * k);
      // White-is-zero samples are inverted against the top level. At 8 bits, 0 becomes 255.
      b.Samples[i] = p.WhiteIsZero ? static_cast<std::uint16_t>(top - v) : v;
    }
  }
  out = std::move(b);
  // info may be null; it is filled only on success.
  if (info) *info = p.Info;
  return ImageError::Ok;
}

}  // namespace qx::image
