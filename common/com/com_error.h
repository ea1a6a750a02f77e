#pragma once
// Raising an error from a COM method: the thread's error object gets the source and the
// description (what IErrorInfo, and through IDispatch::Invoke the EXCEPINFO, show the caller),
// and the method returns `result`. Never throws: when memory runs out, `result` goes back
// without an error object.
#include <windows.h>

#include <string>

namespace qx::com {

HRESULT RaiseError(REFIID iid, HRESULT result, const std::string& source, const std::string& description) noexcept;

}  // namespace qx::com
