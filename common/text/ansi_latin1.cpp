/*
 * Maps each byte straight to the UTF-16 unit of equal value and back, and turns any unit above
 * 0xFF into '?'.
 */
#include "common/text/ansi.h"

namespace qx {

std::u16string AnsiToUtf16(const std::string& ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (unsigned char c : ansi) out.push_back(static_cast<char16_t>(c));
  return out;
}

std::string Utf16ToAnsi(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace qx
