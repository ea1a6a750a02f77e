/*
 * Checks an image message in two stages. CheckImageMessage looks only at the header: whether it
 * arrived whole, whether its cbSize matches what arrived, and which form it uses; for the memory
 * form it also records where the TIFF data lies. CheckImageContent then takes that result and
 * decodes the TIFF, from that span or from the named file, and compares its size with the header's
 * width and height. ImageFileName builds the names used for stored images, and ParseAckPolicy
 * turns a mode text into an answer policy.
 */
#include "tools/qxhost/image_intake.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "outside/image/tiff_codec.h"

#include "plugin/protocol/protocol_types.h"
#include "plugin/protocol/records.h"

namespace qx::host {

namespace {

// Takes the intake by value so that an ImageID already read stays in the refusal returned.
ImageIntake Refuse(ImageIntake in, std::string why) {
  in.Accepted = false;
  in.Refusal = std::move(why);
  return in;
}

}  // namespace

ImageIntake CheckImageMessage(std::int32_t code, const std::vector<std::uint8_t>& bytes) {
  ImageIntake in;
  const bool ex = code == cmd::ImageCapturedEx;
  // The Ex header is larger. Only the ImageCapturedRecord fields are read, from the start of the
  // message, in either form.
  const std::size_t header = ex ? sizeof(ExImageCapturedRecord) : sizeof(ImageCapturedRecord);
  if (bytes.size() < header)
    return Refuse(in,
                  "header incomplete: " + std::to_string(bytes.size()) + " of " + std::to_string(header) + " bytes");
  ImageCapturedRecord rec;
  std::memcpy(&rec, bytes.data(), sizeof rec);
  in.ImageID = rec.ImageID;
  // A negative cbSize is refused before the cast, so it never turns into a huge size_t.
  if (rec.cbSize < 0 || static_cast<std::size_t>(rec.cbSize) != bytes.size())
    return Refuse(in,
                  "cbSize " + std::to_string(rec.cbSize) + " but " + std::to_string(bytes.size()) + " bytes arrived");
  // The file form carries no data after its header, so an exact size is all that is checked here.
  if (rec.Kind == kImageFileForm) {
    if (bytes.size() != (ex ? kExImageFileFormSize : kImageFileFormSize))
      return Refuse(in, "file form of " + std::to_string(bytes.size()) + " bytes");
    in.Accepted = true;
    return in;
  }
  if (rec.Kind != kImageMemoryForm) return Refuse(in, "unknown kind " + std::to_string(rec.Kind));
  // The data must be positive and exactly fill the rest of the message. For example, with 1000
  // bytes arrived, DataSize must be 1000 minus the header size. The subtraction cannot wrap
  // because the size was checked against the header above.
  if (rec.DataSize <= 0 || static_cast<std::size_t>(rec.DataSize) != bytes.size() - header)
    return Refuse(in, "data size " + std::to_string(rec.DataSize) + " but " + std::to_string(bytes.size() - header) +
                          " bytes follow the header");
  in.Accepted = true;
  in.MemoryForm = true;
  in.DataOffset = header;
  in.DataSize = static_cast<std::size_t>(rec.DataSize);
  return in;
}

namespace {

// Why the TIFF does not fit the header, or empty.
std::string CheckTiff(const std::uint8_t* data, std::size_t size, const ImageCapturedRecord& rec) {
  image::Bitmap pixels;
  image::TiffInfo info;
  const image::ImageError e = image::DecodeTiff(data, size, pixels, &info);
  if (e != image::ImageError::Ok) return std::string("TIFF does not decode: ") + image::ImageErrorName(e);
  // Both sides are widened to 64-bit signed before comparing, so the decoder's width type and the
  // header's signed fields compare without sign conversion.
  if (std::int64_t(info.Width) != rec.Width || std::int64_t(info.Height) != rec.Height)
    return "TIFF of " + std::to_string(info.Width) + "x" + std::to_string(info.Height) + " but the header says " +
           std::to_string(rec.Width) + "x" + std::to_string(rec.Height);
  return {};
}

// Used with unique_ptr below, so that every early return closes the file.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string CheckImageContent(std::int32_t, const std::vector<std::uint8_t>& bytes, const ImageIntake& intake) {
  // Refuses here too when the bytes are shorter than the record the memcpy reads.
  if (!intake.Accepted || bytes.size() < sizeof(ImageCapturedRecord)) return "header refused";
  ImageCapturedRecord rec;
  std::memcpy(&rec, bytes.data(), sizeof rec);
  if (intake.MemoryForm) {
    // Written as a subtraction, so that a large DataOffset plus DataSize cannot wrap past the
    // check.
    if (intake.DataOffset > bytes.size() || intake.DataSize > bytes.size() - intake.DataOffset)
      return "data outside the message";
    return CheckTiff(bytes.data() + intake.DataOffset, intake.DataSize, rec);
  }
  // The file form: the name is a fixed field, not necessarily ended by a NUL.
  const std::string path(rec.FileName, strnlen(rec.FileName, sizeof rec.FileName));
  if (path.empty()) return "file form without a file name";
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return "file not found: " + path;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return "file unreadable: " + path;
  // ftell gives -1 on failure, and that is refused.
  const long length = std::ftell(file.get());
  if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return "file unreadable: " + path;
  // The cap is checked before the buffer is allocated from the file's length.
  if (std::uint64_t(length) > kMaxImageFileBytes) return "file too large: " + path;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
  if (std::fread(data.data(), 1, data.size(), file.get()) != data.size()) return "file unreadable: " + path;
  return CheckTiff(data.data(), data.size(), rec);
}

// For ID 7 this gives "image_0007.tif" on attempt 1 and "image_0007_3.tif" on attempt 3. %04ld
// pads to four digits but keeps any more digits.
std::string ImageFileName(std::int32_t imageId, int attempt) {
  char name[48];
  if (attempt > 1)
    std::snprintf(name, sizeof name, "image_%04ld_%d.tif", static_cast<long>(imageId), attempt);
  else
    std::snprintf(name, sizeof name, "image_%04ld.tif", static_cast<long>(imageId));
  return name;
}

std::optional<AckPolicy> ParseAckPolicy(const std::string& text) {
  if (text == "now") return AckPolicy{AckMode::Now, 0};
  if (text == "never") return AckPolicy{AckMode::Never, 0};
  if (text == "wrong-id") return AckPolicy{AckMode::WrongId, 0};
  if (text == "answer-0") return AckPolicy{AckMode::AnswerZero, 0};
  // rfind at position 0 is a prefix test. For example, "late:250" gives Late with 250 ms.
  if (text.rfind("late:", 0) == 0) {
    const std::string ms = text.substr(5);
    // At most seven digits keeps the value below 10,000,000, so stoul cannot throw and the value
    // fits 32 bits. "late:" alone and "late:-5" give nothing.
    if (ms.empty() || ms.size() > 7 || ms.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return AckPolicy{AckMode::Late, static_cast<std::uint32_t>(std::stoul(ms))};
  }
  return std::nullopt;
}

}  // namespace qx::host
