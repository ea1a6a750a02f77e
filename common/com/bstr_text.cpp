/*
 * Converts between the core's ANSI strings and COM's wide strings and BSTRs, going through the
 * UTF-16 converters. AssignBstr builds the new BSTR before it frees the old one, so a failed
 * allocation leaves the slot as it was.
 */
#include "common/com/bstr_text.h"

#include "common/text/ansi.h"

namespace qx::com {

std::string WideToAnsi(const std::wstring& text) { return Utf16ToAnsi(std::u16string(text.begin(), text.end())); }

std::wstring AnsiToWide(const std::string& text) {
  std::u16string u = AnsiToUtf16(text);
  return std::wstring(u.begin(), u.end());
}

std::string BstrToAnsi(BSTR text) {
  if (!text) return {};
  // SysStringLen gives the stored length, so embedded nulls are kept rather than ending the text.
  return WideToAnsi(std::wstring(text, SysStringLen(text)));
}

BSTR AnsiToBstr(const std::string& text) {
  std::wstring w = AnsiToWide(text);
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

bool AssignBstr(BSTR* slot, const std::string& text) {
  if (!slot) return true;
  BSTR fresh = AnsiToBstr(text);
  if (!fresh) return false;
  if (*slot) SysFreeString(*slot);
  *slot = fresh;
  return true;
}

}  // namespace qx::com
