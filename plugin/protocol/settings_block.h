#pragma once
// The settings block: a 12-byte header (total size, kind, text length with its zero) followed by
// ANSI text. The plug-in builds blocks to answer GetSettings and reads the host's SetSettings.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "plugin/protocol/records.h"

namespace qx {

constexpr std::int32_t kMaxSettingsTextLength = 1024;

// Size of the block that holds `text`: header, text and its terminating zero.
std::size_t SettingsBlockSize(const std::string& text);

// Writes the block for `text` into `out`, which holds SettingsBlockSize(text) bytes.
void WriteSettingsBlock(const std::string& text, std::uint8_t* out);

// The header of a received block of `size` bytes; nothing when fewer than 12 bytes arrived.
std::optional<SettingsHeader> ReadSettingsHeader(const std::uint8_t* block, std::size_t size);

// The text of a received block; nothing when its length field is above 1024, negative, or claims
// more bytes than the block carries. The text ends at its first zero byte.
std::optional<std::string> ReadSettingsText(const std::uint8_t* block, std::size_t size);

}  // namespace qx
