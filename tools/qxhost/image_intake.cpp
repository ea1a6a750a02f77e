#include "tools/qxhost/image_intake.h"

#include <cstdio>
#include <cstring>

#include "plugin/protocol/protocol_types.h"
#include "plugin/protocol/records.h"

namespace qx::host {

namespace {

ImageIntake Refuse(ImageIntake in, std::string why) {
  in.Accepted = false;
  in.Refusal = std::move(why);
  return in;
}

}  // namespace

ImageIntake CheckImageMessage(std::int32_t code, const std::vector<std::uint8_t>& bytes) {
  ImageIntake in;
  const bool ex = code == cmd::ImageCapturedEx;
  const std::size_t header = ex ? sizeof(ExImageCapturedRecord) : sizeof(ImageCapturedRecord);
  if (bytes.size() < header)
    return Refuse(in,
                  "header incomplete: " + std::to_string(bytes.size()) + " of " + std::to_string(header) + " bytes");
  ImageCapturedRecord rec;
  std::memcpy(&rec, bytes.data(), sizeof rec);
  in.ImageID = rec.ImageID;
  if (rec.cbSize < 0 || static_cast<std::size_t>(rec.cbSize) != bytes.size())
    return Refuse(in,
                  "cbSize " + std::to_string(rec.cbSize) + " but " + std::to_string(bytes.size()) + " bytes arrived");
  if (rec.Kind == kImageFileForm) {
    if (bytes.size() != (ex ? kExImageFileFormSize : kImageFileFormSize))
      return Refuse(in, "file form of " + std::to_string(bytes.size()) + " bytes");
    in.Accepted = true;
    return in;
  }
  if (rec.Kind != kImageMemoryForm) return Refuse(in, "unknown kind " + std::to_string(rec.Kind));
  if (rec.DataSize <= 0 || static_cast<std::size_t>(rec.DataSize) != bytes.size() - header)
    return Refuse(in, "data size " + std::to_string(rec.DataSize) + " but " + std::to_string(bytes.size() - header) +
                          " bytes follow the header");
  in.Accepted = true;
  in.MemoryForm = true;
  in.DataOffset = header;
  in.DataSize = static_cast<std::size_t>(rec.DataSize);
  return in;
}

std::string ImageFileName(std::int32_t imageId) {
  char name[32];
  std::snprintf(name, sizeof name, "image_%04ld.tif", static_cast<long>(imageId));
  return name;
}

std::optional<AckPolicy> ParseAckPolicy(const std::string& text) {
  if (text == "now") return AckPolicy{AckMode::Now, 0};
  if (text == "never") return AckPolicy{AckMode::Never, 0};
  if (text == "wrong-id") return AckPolicy{AckMode::WrongId, 0};
  if (text == "answer-0") return AckPolicy{AckMode::AnswerZero, 0};
  if (text.rfind("late:", 0) == 0) {
    const std::string ms = text.substr(5);
    if (ms.empty() || ms.size() > 7 || ms.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return AckPolicy{AckMode::Late, static_cast<std::uint32_t>(std::stoul(ms))};
  }
  return std::nullopt;
}

}  // namespace qx::host
