/*
 * Writes and parses the settings block: writing takes the header's sizes from the text, and
 * reading checks the header's length field against the 1024 limit and against the bytes actually
 * received before taking the text.
 */
#include "plugin/protocol/settings_block.h"

#include <cstring>

namespace qx {

// For "ab" the block is 12 + 2 + 1 = 15 bytes, and TextLength is 3.
std::size_t SettingsBlockSize(const std::string& text) { return sizeof(SettingsHeader) + text.size() + 1; }

void WriteSettingsBlock(const std::string& text, std::uint8_t* out) {
  SettingsHeader h;
  h.TotalSize = static_cast<std::int32_t>(SettingsBlockSize(text));
  h.Kind = 0;
  h.TextLength = static_cast<std::int32_t>(text.size() + 1);
  std::memcpy(out, &h, sizeof h);
  std::memcpy(out + sizeof h, text.data(), text.size());
  out[sizeof h + text.size()] = 0;
}

std::optional<SettingsHeader> ReadSettingsHeader(const std::uint8_t* block, std::size_t size) {
  if (block == nullptr || size < sizeof(SettingsHeader)) return std::nullopt;
  SettingsHeader h;
  std::memcpy(&h, block, sizeof h);
  return h;
}

std::optional<std::string> ReadSettingsText(const std::uint8_t* block, std::size_t size) {
  auto header = ReadSettingsHeader(block, size);
  if (!header) return std::nullopt;
  const std::int32_t length = header->TextLength;
  // A negative length is refused here, before the cast to size_t below would turn it into a huge
  // number.
  if (length < 0 || length > kMaxSettingsTextLength) return std::nullopt;
  // A header that claims more text than the message carried is refused, never read past.
  if (static_cast<std::size_t>(length) > size - sizeof(SettingsHeader)) return std::nullopt;
  // The subtraction above cannot wrap, because ReadSettingsHeader already refused blocks shorter
  // than the header.
  const char* text = reinterpret_cast<const char*>(block + sizeof(SettingsHeader));
  // The text stops at its first zero inside the claimed length, so a length of 5 over "ab\0xy"
  // gives "ab".
  const void* zero = std::memchr(text, 0, static_cast<std::size_t>(length));
  std::size_t n =
      zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : static_cast<std::size_t>(length);
  return std::string(text, n);
}

}  // namespace qx
