// The COM face of the access-control component: the dual interface IAccessList over
// AccessControlList, driven late-bound by dispatch id (or by name), and the class its library
// serves.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "QxAccessControl.h"
#include "common/com/dispatch_object.h"
#include "common/win/system_message.h"
#include "outside/access_control/access_control.h"

namespace qx::outside {

namespace {

// A null BSTR gives an empty string; the length comes from SysStringLen, so zeros inside the BSTR
// are kept.
std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// The first MultiByteToWideChar call measures the ANSI text including its ending zero (length -1),
// so "OK" gives n = 3. When conversion fails, n is 0 and a one-zero buffer yields an empty BSTR. A
// null out pointer gives E_POINTER.
HRESULT ReturnText(BSTR* result, const std::string& text) {
  if (!result) return E_POINTER;
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &w[0], n);
  *result = SysAllocString(w.c_str());
  return *result ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReturnCode(LONG* result, std::int32_t code) {
  if (!result) return E_POINTER;
  *result = code;
  return S_OK;
}

// Error 0 gets a fixed text. Any other code gets the system's message for it, or "Error 5" (for
// code 5) when the system has none.
std::string OsErrorText(DWORD error) {
  if (error == 0) return "No error.";
  const std::string text = win::SystemMessage(error);
  return text.empty() ? "Error " + std::to_string(error) : text;
}

// Each object holds one AccessControlList, so what SetObject, SetRecursion, AddAce and SetAction
// set stays in it for later calls such as Run. Each method maps the list's int32 result onto an
// out LONG or BSTR.
class AccessListObject final : public com::DispatchObject<IAccessList, IID_IAccessList> {
 public:
  explicit AccessListObject(win::ComPtr<ITypeInfo> typeInfo) : DispatchObject(std::move(typeInfo)) {}

  HRESULT STDMETHODCALLTYPE SetObject(BSTR path, LONG objectType, LONG* result) override {
    return Guarded([&] { return ReturnCode(result, acl_.SetObject(Text(path), objectType)); });
  }
  HRESULT STDMETHODCALLTYPE SetRecursion(LONG mode) override {
    return Guarded([&] {
      acl_.SetRecursion(mode);
      return S_OK;
    });
  }
  // Only trustee, the SID flag and rights reach the list; the three unnamed LONGs and the second
  // VARIANT_BOOL are not passed on. Any nonzero trusteeIsSid counts as true, not only
  // VARIANT_TRUE.
  HRESULT STDMETHODCALLTYPE AddAce(BSTR trustee, VARIANT_BOOL trusteeIsSid, BSTR rights, LONG, VARIANT_BOOL, LONG, LONG,
                                   LONG* result) override {
    return Guarded(
        [&] { return ReturnCode(result, acl_.AddAce(Text(trustee), trusteeIsSid != VARIANT_FALSE, Text(rights))); });
  }
  HRESULT STDMETHODCALLTYPE SetAction(LONG action, LONG* result) override {
    return Guarded([&] { return ReturnCode(result, acl_.SetAction(action)); });
  }
  HRESULT STDMETHODCALLTYPE Run(LONG* result) override {
    return Guarded([&] { return ReturnCode(result, acl_.Run()); });
  }
  // Translates any code the caller gives, without reading the list's state.
  HRESULT STDMETHODCALLTYPE GetResultMessage(LONG code, BSTR* result) override {
    return Guarded([&] { return ReturnText(result, AclResultText(code)); });
  }
  // Reports the OS error that this object's list recorded last.
  HRESULT STDMETHODCALLTYPE GetLastOSErrorMessage(BSTR* result) override {
    return Guarded([&] { return ReturnText(result, OsErrorText(acl_.LastOsError())); });
  }

 private:
  AccessControlList acl_;
};

}  // namespace
}  // namespace qx::outside

namespace qx::com {

// The table is built once, on the first call, and holds one class served by this library.
const ComClassTable& ServedClasses() {
  static const ComClass kClasses[] = {
      {&CLSID_AccessList, "QxAccessControl.AccessList", "Access-control list editor",
       &CreateDispatchObject<outside::AccessListObject>, &LIBID_QxAccessControl},
  };
  // The entry count comes from the array size, so adding a row needs no other change.
  static const ComClassTable kTable{kClasses, sizeof kClasses / sizeof kClasses[0]};
  return kTable;
}

}  // namespace qx::com
