/*
 * Builds a DbFailure from an HRESULT: the code as its number, and as description the thread's
 * error object's text or else the system's message text.
 */
#include "conn/com_error.h"

#include <oleauto.h>

#include "common/com/bstr_text.h"
#include "common/win/com_handles.h"

namespace qx::conn {

DbFailure FailureFromCom(HRESULT hr) {
  using win::ComPtr;
  using win::UniqueBstr;
  DbFailure f;
  f.Number = static_cast<std::int32_t>(hr);
  ComPtr<IErrorInfo> info;
  // GetErrorInfo hands over the thread's error object and clears it, so it is read once per
  // failure; S_FALSE means there is none.
  if (GetErrorInfo(0, info.Put()) == S_OK && info) {
    UniqueBstr text;
    if (SUCCEEDED(info->GetDescription(text.Put()))) f.Description = com::BstrToAnsi(text.Get());
  }
  if (f.Description.empty()) {
    char* message = nullptr;
    // The buffer FormatMessage allocates is freed right after copying; then trailing CR and LF
    // characters are trimmed.
    if (FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<char*>(&message), 0, nullptr) &&
        message) {
      f.Description = message;
      LocalFree(message);
      while (!f.Description.empty() && (f.Description.back() == '\n' || f.Description.back() == '\r')) {
        f.Description.pop_back();
      }
    }
  }
  return f;
}

}  // namespace qx::conn
