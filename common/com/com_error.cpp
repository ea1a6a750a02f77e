/*
 * Fills the thread's COM error object with the interface ID, source and description, then returns
 * the caller's HRESULT unchanged. The ICreateErrorInfo is queried for IErrorInfo because
 * SetErrorInfo takes that interface. A failure at any step only leaves the thread without an error
 * object.
 */
#include "common/com/com_error.h"

#include <oleauto.h>

#include "common/com/bstr_text.h"
#include "common/win/com_handles.h"

namespace qx::com {

HRESULT RaiseError(REFIID iid, HRESULT result, const std::string& source, const std::string& description) noexcept {
  try {
    win::ComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
      const std::wstring wSource = AnsiToWide(source), wDescription = AnsiToWide(description);
      create->SetGUID(iid);
      create->SetSource(const_cast<LPOLESTR>(wSource.c_str()));
      create->SetDescription(const_cast<LPOLESTR>(wDescription.c_str()));
      win::ComPtr<IErrorInfo> info;
      if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.PutVoid()))) SetErrorInfo(0, info.Get());
    }
  } catch (...) {
    // The texts could not be made: the caller still gets the failure's result.
  }
  return result;
}

}  // namespace qx::com
