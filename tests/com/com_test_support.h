#pragma once
// What the tests of our COM servers read back the way a client's tools do: the parameters of a
// method as its type library declares them, late-bound calls with positional and named
// arguments, and the class keys registration wrote.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "common/com/bstr_text.h"
#include "common/win/com_handles.h"
#include "common/win/handles.h"

namespace qx::com::test {

// One parameter of a method: its name, its flags (PARAMFLAG_*), the type it points to (for a
// by-reference parameter) and, for an interface, that interface's identifier.
struct Parameter {
  std::string Name;
  USHORT Flags = 0;
  VARTYPE Type = VT_EMPTY;
  GUID Interface{};
  LONG Default = 0;  // a declared default, as a number
  bool Optional() const { return (Flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)) != 0; }
};

// The parameters of `method` (the result left out) in the vtable view of the dual interface
// described by `info`; empty when there is no such method.
inline std::vector<Parameter> Parameters(ITypeInfo* info, const wchar_t* method) {
  std::vector<Parameter> out;
  win::ComPtr<ITypeInfo> vtable;
  HREFTYPE ref = 0;
  if (FAILED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) ||
      FAILED(info->GetRefTypeInfo(ref, vtable.Put()))) {
    return out;
  }
  TYPEATTR* attr = nullptr;
  if (FAILED(vtable->GetTypeAttr(&attr))) return out;
  const WORD functions = attr->cFuncs;
  vtable->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < functions; ++i) {
    FUNCDESC* f = nullptr;
    if (FAILED(vtable->GetFuncDesc(i, &f))) continue;
    BSTR names[40] = {};
    UINT count = 0;
    vtable->GetNames(f->memid, names, 40, &count);
    const bool found = count > 0 && names[0] && std::wstring(names[0]) == method;
    for (SHORT p = 0; found && p < f->cParams; ++p) {
      const ELEMDESC& e = f->lprgelemdescParam[p];
      if (e.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) continue;
      Parameter param;
      param.Name = static_cast<UINT>(p + 1) < count ? BstrToAnsi(names[p + 1]) : std::string();
      param.Flags = e.paramdesc.wParamFlags;
      const TYPEDESC* t = &e.tdesc;
      if (t->vt == VT_PTR) t = t->lptdesc;
      if (t->vt == VT_PTR) t = t->lptdesc;  // an interface pointer
      param.Type = t->vt;
      if (t->vt == VT_USERDEFINED) {
        win::ComPtr<ITypeInfo> user;
        TYPEATTR* userAttr = nullptr;
        if (SUCCEEDED(vtable->GetRefTypeInfo(t->hreftype, user.Put())) && SUCCEEDED(user->GetTypeAttr(&userAttr))) {
          param.Interface = userAttr->guid;
          user->ReleaseTypeAttr(userAttr);
        }
      }
      if ((param.Flags & PARAMFLAG_FHASDEFAULT) && e.paramdesc.pparamdescex) {
        win::UniqueVariant number;
        if (SUCCEEDED(VariantChangeType(number.Get(), &e.paramdesc.pparamdescex->varDefaultValue, 0, VT_I4))) {
          param.Default = V_I4(number.Get());
        }
      }
      out.push_back(param);
    }
    for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
    vtable->ReleaseFuncDesc(f);
    if (found) break;
  }
  return out;
}

// A late-bound call: the member and parameter names go through GetIDsOfNames, positional
// arguments first to last, then named ones, as VBA, C# dynamic and PowerShell pass them. All is
// prepared when the object is made; Invoke only calls.
struct Named {
  const wchar_t* Name;
  VARIANT Value;
};
class LateCall {
 public:
  LateCall(IDispatch* object, const wchar_t* member, const std::vector<VARIANT>& positional,
           const std::vector<Named>& named)
      : object_(object) {
    std::vector<std::wstring> names{member};
    for (const Named& n : named) names.push_back(n.Name);
    std::vector<LPOLESTR> pointers;
    for (auto& n : names) pointers.push_back(&n[0]);
    ids_.assign(names.size(), DISPID_UNKNOWN);
    names_ = object->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()), LOCALE_USER_DEFAULT,
                                   ids_.data());
    // rgvarg: the named arguments first, then the positional ones last first.
    for (std::size_t i = 0; i < named.size(); ++i) {
      args_.push_back(named[i].Value);
      namedIds_.push_back(ids_[i + 1]);
    }
    for (auto it = positional.rbegin(); it != positional.rend(); ++it) args_.push_back(*it);
  }
  HRESULT Invoke(VARIANT* result, EXCEPINFO* excepInfo = nullptr, UINT* argErr = nullptr) {
    if (FAILED(names_)) return names_;
    DISPPARAMS params{args_.data(), namedIds_.empty() ? nullptr : namedIds_.data(), static_cast<UINT>(args_.size()),
                      static_cast<UINT>(namedIds_.size())};
    EXCEPINFO local{};
    const HRESULT call = object_->Invoke(ids_[0], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                                         excepInfo ? excepInfo : &local, argErr);
    if (!excepInfo) {
      SysFreeString(local.bstrSource);
      SysFreeString(local.bstrDescription);
      SysFreeString(local.bstrHelpFile);
    }
    return call;
  }

 private:
  IDispatch* object_;
  HRESULT names_ = E_FAIL;
  std::vector<DISPID> ids_, namedIds_;
  std::vector<VARIANT> args_;
};
inline HRESULT CallByName(IDispatch* object, const wchar_t* member, const std::vector<VARIANT>& positional,
                          const std::vector<Named>& named, VARIANT* result, EXCEPINFO* excepInfo = nullptr,
                          UINT* argErr = nullptr) {
  return LateCall(object, member, positional, named).Invoke(result, excepInfo, argErr);
}

// Argument makers; the caller owns what they hold.
inline VARIANT ByRef(VARIANT* target) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&v) = target;
  return v;
}
inline VARIANT Long(LONG n) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = n;
  return v;
}
// What VBScript passes for an argument left out in the middle of a call.
inline VARIANT LeftOut() {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ERROR;
  V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
  return v;
}

// The default value of a key below HKLM\SOFTWARE\Classes (32-bit view); empty when missing.
inline std::string ClassesText(const std::string& path, const char* value = nullptr) {
  win::UniqueKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Classes\\" + path).c_str(), 0, KEY_READ | KEY_WOW64_32KEY,
                    key.Put()) != ERROR_SUCCESS) {
    return {};
  }
  char text[512] = {};
  DWORD size = sizeof text - 1, type = 0;
  if (RegQueryValueExA(key.Get(), value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return {};
  }
  return text;
}

// "{XXXXXXXX-...}" of a class or interface identifier.
inline std::string GuidText(const GUID& id) {
  wchar_t text[40] = {};
  StringFromGUID2(id, text, 40);
  return WideToAnsi(text);
}

}  // namespace qx::com::test
