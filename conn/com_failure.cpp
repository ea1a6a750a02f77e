/*
 * Builds a DbFailure from an HRESULT: the code as its number, the thread's error-object
 * description first, the system's text otherwise.
 */
#include "conn/com_failure.h"

#include <oleauto.h>

#include "common/com/bstr_text.h"
#include "common/win/com_handles.h"
#include "common/win/system_message.h"

namespace qx::conn {

DbFailure FailureFromCom(HRESULT hr) {
  using win::ComPtr;
  using win::UniqueBstr;
  DbFailure f;
  f.Number = static_cast<std::int32_t>(hr);
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) == S_OK && info) {
    UniqueBstr text;
    if (SUCCEEDED(info->GetDescription(text.Put()))) f.Description = com::BstrToAnsi(text.Get());
  }
  // An empty description from the error object also falls back to the system text, which itself is
  // empty for unknown codes.
  if (f.Description.empty()) f.Description = win::SystemMessage(static_cast<DWORD>(hr));
  return f;
}

}  // namespace qx::conn
