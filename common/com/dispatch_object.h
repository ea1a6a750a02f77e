#pragma once
// The base of our COM classes. A class with one dual interface `Interface` (IID `InterfaceId`,
// described in the server's embedded type library) derives from DispatchObject and implements
// only the interface's own methods; the base gives it
//   - IUnknown: reference counting and a table-driven QueryInterface (IUnknown, IDispatch,
//     the interface, ISupportErrorInfo), and the module's count of live objects;
//   - IDispatch from the type library: GetTypeInfo, GetIDsOfNames and the shared
//     script-friendly Invoke (dispatch_invoke.h), which takes VBScript's by-reference VARIANTs
//     and answers property reads;
//   - ISupportErrorInfo and Raise(): a failing method sets the thread's error object (source
//     and description) and returns its HRESULT, which Invoke turns into an EXCEPINFO.
// Objects are made by CreateDispatchObject<Class>, the create function of the server's class
// table (com_module.h).
#include <windows.h>
#include <oaidl.h>

#include <new>
#include <string>
#include <utility>

#include "common/com/com_error.h"
#include "common/com/com_module.h"
#include "common/com/dispatch_invoke.h"
#include "common/win/com_handles.h"

namespace qx::com {

// The type information of `iid` from the type library embedded in this server.
HRESULT LoadTypeInfo(REFGUID iid, win::ComPtr<ITypeInfo>& out);

template <typename Interface, const IID& InterfaceId>
class DispatchObject : public Interface, public ISupportErrorInfo {
 public:
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  static const IID& DispatchInterfaceId() { return InterfaceId; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    const struct {
      const IID* Iid;
      IUnknown* Face;
    } table[] = {
        {&IID_IUnknown, static_cast<Interface*>(this)},
        {&IID_IDispatch, static_cast<Interface*>(this)},
        {&InterfaceId, static_cast<Interface*>(this)},
        {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)},
    };
    for (const auto& entry : table) {
      if (*entry.Iid == iid) {
        entry.Face->AddRef();
        *out = entry.Face;
        return S_OK;
      }
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == InterfaceId ? S_OK : S_FALSE;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    *out = win::AddReference(typeInfo_.Get()).Release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispGetIDsOfNames(typeInfo_.Get(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excepInfo, UINT* argErr) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return InvokeWithScriptArguments(typeInfo_.Get(), static_cast<Interface*>(this), member, flags, params, result,
                                     excepInfo, argErr);
  }

 protected:
  explicit DispatchObject(win::ComPtr<ITypeInfo> typeInfo) : typeInfo_(std::move(typeInfo)) { ObjectCreated(); }
  virtual ~DispatchObject() { ObjectDestroyed(); }

  // Holds the object while one of its methods runs: a method that waits processes messages, and
  // a handler the caller runs meanwhile may drop the caller's last reference. The object then
  // goes when the method has returned, not under it.
  class CallScope {
   public:
    explicit CallScope(DispatchObject& object) : object_(object) { object_.AddRef(); }
    ~CallScope() { object_.Release(); }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    DispatchObject& object_;
  };

  // Runs a method body with the object held, so that nothing leaves it as a C++ exception: a
  // failure comes back as E_OUTOFMEMORY (memory) or E_FAIL. For classes with no report of
  // their own.
  template <typename F>
  HRESULT Guarded(F&& body) {
    CallScope alive(*this);
    try {
      return body();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  // Sets the thread's error object for this interface and returns `result`.
  static HRESULT Raise(HRESULT result, const std::string& source, const std::string& description) {
    return RaiseError(InterfaceId, result, source, description);
  }

 private:
  LONG refs_ = 1;
  win::ComPtr<ITypeInfo> typeInfo_;
};

// The create function of a class table entry for `Object`, a DispatchObject whose constructor
// takes the interface's type information.
template <typename Object>
HRESULT CreateDispatchObject(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  win::ComPtr<ITypeInfo> typeInfo;
  HRESULT hr = LoadTypeInfo(Object::DispatchInterfaceId(), typeInfo);
  if (FAILED(hr)) return hr;
  Object* object = nullptr;
  try {
    object = new Object(std::move(typeInfo));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
  hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

}  // namespace qx::com
