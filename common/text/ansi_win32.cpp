/*
 * Converts between the active ANSI code page and UTF-16 in two passes: the first asks for the
 * output length, and the second converts into a buffer of exactly that size.
 */
#include "common/text/ansi.h"

#include <windows.h>

namespace qx {

std::u16string AnsiToUtf16(const std::string& ansi) {
  if (ansi.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  // A zero or negative length means the conversion failed, and the result is then empty.
  if (n <= 0) return {};
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), reinterpret_cast<wchar_t*>(&out[0]), n);
  return out;
}

std::string Utf16ToAnsi(const std::u16string& text) {
  if (text.empty()) return {};
  // The cast relies on wchar_t being 16 bits wide, as it is on Windows.
  const wchar_t* w = reinterpret_cast<const wchar_t*>(text.data());
  int n = WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

}  // namespace qx
