#pragma once
// ANSI text of the core and BSTRs of COM callers.
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace qx::com {

std::string BstrToAnsi(BSTR text);
// A new BSTR (nullptr only when memory runs out).
BSTR AnsiToBstr(const std::string& text);
// Replaces *slot with a copy of `text`, freeing the old string. False (and *slot as it was) when
// memory runs out.
bool AssignBstr(BSTR* slot, const std::string& text);
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);

}  // namespace qx::com
