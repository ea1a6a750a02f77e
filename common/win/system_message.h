#pragma once
// The system's text for an error code (a Win32 error or an HRESULT), without its line end;
// empty when the system has none.
#include <windows.h>

#include <string>

namespace qx::win {

std::string SystemMessage(DWORD code);

}  // namespace qx::win
