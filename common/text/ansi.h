#pragma once
// Conversion between the system ANSI code page, in which the protocol's texts travel, and
// UTF-16. On Windows the active code page is used; elsewhere (native unit tests) ANSI is taken
// to be Latin-1.
#include <string>

namespace qx {

std::u16string AnsiToUtf16(const std::string& ansi);
std::string Utf16ToAnsi(const std::u16string& text);

}  // namespace qx
