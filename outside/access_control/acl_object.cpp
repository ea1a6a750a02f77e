// The COM face of the access-control component: an IDispatch driven by dispatch id (or by
// name), and the entry points of its library.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <new>
#include <string>

#include "conn/com_module.h"
#include "conn/com_registration.h"
#include "outside/access_control/access_control.h"

namespace qx::outside {

namespace {

const CLSID kClsid = {0x17738736, 0x8831, 0x4197, {0xAC, 0xA5, 0xA7, 0x40, 0xA0, 0x50, 0xB4, 0xCF}};
const IID kDispatchInterface = {0x85869435, 0x0EE3, 0x440B, {0xBF, 0x69, 0x6C, 0x52, 0xC6, 0x63, 0x80, 0x73}};
const qx::conn::ComClassRegistration kRegistration{"{17738736-8831-4197-ACA5-A740A050B4CF}",
                                                   "QxAccessControl.AccessList", "Access-control list editor", ""};

enum Member : DISPID {
  kSetObject = 2,
  kSetRecursion = 4,
  kAddAce = 8,
  kSetAction = 14,
  kRun = 16,
  kResultMessage = 17,
  kLastOsErrorMessage = 18,
};

const struct {
  const wchar_t* Name;
  DISPID Id;
} kMembers[] = {{L"SetObject", kSetObject},
                {L"SetRecursion", kSetRecursion},
                {L"AddAce", kAddAce},
                {L"SetAction", kSetAction},
                {L"Run", kRun},
                {L"GetResultMessage", kResultMessage},
                {L"GetLastOSErrorMessage", kLastOsErrorMessage}};

// Argument `index` (first = 0) of the call, converted; false when missing or not convertible.
bool Arg(DISPPARAMS* p, UINT index, VARTYPE type, VARIANT* out) {
  if (!p || index >= p->cArgs) return false;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(VariantCopyInd(&value, &p->rgvarg[p->cArgs - 1 - index]))) return false;
  HRESULT hr = VariantChangeType(out, &value, 0, type);
  VariantClear(&value);
  return SUCCEEDED(hr);
}

struct ArgValue {
  VARIANT V;
  ArgValue() { VariantInit(&V); }
  ~ArgValue() { VariantClear(&V); }
  ArgValue(const ArgValue&) = delete;
  ArgValue& operator=(const ArgValue&) = delete;
};

std::wstring Text(const VARIANT& v) { return V_BSTR(&v) ? std::wstring(V_BSTR(&v), SysStringLen(V_BSTR(&v))) : L""; }

void ReturnCode(VARIANT* result, std::int32_t code) {
  if (!result) return;
  VariantInit(result);
  V_VT(result) = VT_I4;
  V_I4(result) = code;
}

HRESULT ReturnText(VARIANT* result, const std::string& text) {
  if (!result) return S_OK;
  VariantInit(result);
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &w[0], n);
  V_VT(result) = VT_BSTR;
  V_BSTR(result) = SysAllocString(w.c_str());
  return V_BSTR(result) ? S_OK : E_OUTOFMEMORY;
}

std::string OsErrorText(DWORD error) {
  char* message = nullptr;
  if (error == 0) return "No error.";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text = n && message ? std::string(message, n) : "Error " + std::to_string(error);
  if (message) LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class AccessListObject final : public IDispatch {
 public:
  AccessListObject() { conn::ObjectCreated(); }
  ~AccessListObject() { conn::ObjectDestroyed(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kDispatchInterface) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    for (const auto& m : kMembers) {
      if (names[0] && lstrcmpiW(names[0], m.Name) == 0) ids[0] = m.Id;
    }
    if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    ArgValue a0, a1, a2;
    switch (member) {
      case kSetObject:
        if (!Arg(p, 0, VT_BSTR, &a0.V)) return DISP_E_TYPEMISMATCH;
        if (!Arg(p, 1, VT_I4, &a1.V)) V_I4(&a1.V) = 1;
        ReturnCode(result, acl_.SetObject(Text(a0.V), V_I4(&a1.V)));
        return S_OK;
      case kSetAction:
        if (!Arg(p, 0, VT_I4, &a0.V)) return DISP_E_TYPEMISMATCH;
        ReturnCode(result, acl_.SetAction(V_I4(&a0.V)));
        return S_OK;
      case kSetRecursion:
        if (!Arg(p, 0, VT_I4, &a0.V)) return DISP_E_TYPEMISMATCH;
        acl_.SetRecursion(V_I4(&a0.V));
        return S_OK;
      case kAddAce:
        // AddAce(trustee, trustee is a SID, rights, ...): the further arguments are accepted
        // and have no effect here.
        if (!Arg(p, 0, VT_BSTR, &a0.V) || !Arg(p, 1, VT_BOOL, &a1.V) || !Arg(p, 2, VT_BSTR, &a2.V)) {
          return DISP_E_TYPEMISMATCH;
        }
        ReturnCode(result, acl_.AddAce(Text(a0.V), V_BOOL(&a1.V) != VARIANT_FALSE, Text(a2.V)));
        return S_OK;
      case kRun: ReturnCode(result, acl_.Run()); return S_OK;
      case kResultMessage:
        if (!Arg(p, 0, VT_I4, &a0.V)) return DISP_E_TYPEMISMATCH;
        return ReturnText(result, AclResultText(V_I4(&a0.V)));
      case kLastOsErrorMessage: return ReturnText(result, OsErrorText(acl_.LastOsError()));
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  LONG refs_ = 1;
  AccessControlList acl_;
};

HRESULT CreateAccessListObject(REFIID iid, void** out) {
  auto* object = new (std::nothrow) AccessListObject();
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

}  // namespace
}  // namespace qx::outside

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    qx::conn::SetThisModule(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return qx::conn::GetClassObject(clsid, qx::outside::kClsid, &qx::outside::CreateAccessListObject, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return qx::conn::ServerInUse() ? S_FALSE : S_OK; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return qx::conn::RegisterComClass(qx::conn::ThisModule(), qx::outside::kRegistration);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return qx::conn::UnregisterComClass(qx::outside::kRegistration);
}
