#pragma once
// The reference host's check of an image message (codes 21 and 24) against the bytes that
// arrived, and its answer policy: plain C++, so that both can be tested natively.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::host {

inline constexpr std::int32_t kImageMemoryForm = 0x8002;
inline constexpr std::int32_t kImageFileForm = 2;

struct ImageIntake {
  bool Accepted = false;
  std::string Refusal;  // why the header was refused, when it was
  bool MemoryForm = false;
  std::int32_t ImageID = 0;
  std::size_t DataOffset = 0;  // the TIFF data within the message (memory form)
  std::size_t DataSize = 0;
};

// A header is accepted when it arrived whole, its cbSize equals the bytes that arrived, and
// either it is the memory form (kind 0x8002) whose data size at offset 308 is the rest of the
// message, or it is the file form (kind 2) of exactly the file-form size.
ImageIntake CheckImageMessage(std::int32_t code, const std::vector<std::uint8_t>& bytes);

// What the host checks of the image itself once its header is accepted: the memory form's TIFF
// data must decode and have the header's width and height; the file form's file must exist
// and hold such a TIFF. Empty when the image is sound, else why it is not (the host then
// answers 0: a reference host never confirms an image it could not use).
std::string CheckImageContent(std::int32_t code, const std::vector<std::uint8_t>& bytes, const ImageIntake& intake);

// The largest file of the file form the host reads.
inline constexpr std::uint64_t kMaxImageFileBytes = 256ull * 1024 * 1024;

// "image_0001.tif"; a later attempt, when that name is taken by an earlier run: "image_0001_2.tif".
std::string ImageFileName(std::int32_t imageId, int attempt = 1);

// How the host answers an image: confirm at once, after a delay, never, with a wrong ID
// (the image's ID + 1000), or answer 0 to the message itself (the image is not taken).
enum class AckMode { Now, Late, Never, WrongId, AnswerZero };

struct AckPolicy {
  AckMode Mode = AckMode::Now;
  std::uint32_t DelayMs = 0;  // for Late
};

// "now", "late:MS", "never", "wrong-id", "answer-0"; nothing for anything else.
std::optional<AckPolicy> ParseAckPolicy(const std::string& text);

}  // namespace qx::host
