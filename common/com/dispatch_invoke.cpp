#include "common/com/dispatch_invoke.h"

#include <oleauto.h>

#include <memory>
#include <vector>

#include "common/win/com_handles.h"

namespace qx::com {

namespace {

using win::ComPtr;
using win::UniqueVariant;

// A function description released with ReleaseFuncDesc.
struct FuncDescDeleter {
  ITypeInfo* Owner;
  void operator()(FUNCDESC* d) const { Owner->ReleaseFuncDesc(d); }
};
using FuncDescPtr = std::unique_ptr<FUNCDESC, FuncDescDeleter>;

struct ParamType {
  VARTYPE Base = VT_EMPTY;  // VT_BSTR, VT_I2, VT_I4, VT_BOOL, VT_DISPATCH ...
  bool ByRef = false;
};

// The automation type of a parameter: enumerations are 32-bit integers, interface pointers
// dispatch pointers.
bool ResolveType(ITypeInfo* ti, const TYPEDESC& td, ParamType& out) {
  const TYPEDESC* t = &td;
  if (t->vt == VT_PTR) {
    out.ByRef = true;
    t = t->lptdesc;
  }
  if (t->vt == VT_PTR) t = t->lptdesc;  // pointer to an interface pointer
  if (t->vt != VT_USERDEFINED) {
    out.Base = t->vt == VT_UNKNOWN ? static_cast<VARTYPE>(VT_DISPATCH) : t->vt;
    return true;
  }
  ComPtr<ITypeInfo> ref;
  if (FAILED(ti->GetRefTypeInfo(t->hreftype, ref.Put()))) return false;
  TYPEATTR* attr = nullptr;
  if (FAILED(ref->GetTypeAttr(&attr))) return false;
  const TYPEKIND kind = attr->typekind;
  const TYPEDESC alias = attr->tdescAlias;
  bool ok = true;
  if (kind == TKIND_ENUM) {
    out.Base = VT_I4;
  } else if (kind == TKIND_INTERFACE || kind == TKIND_DISPATCH || kind == TKIND_COCLASS) {
    out.Base = VT_DISPATCH;
  } else if (kind == TKIND_ALIAS && alias.vt != VT_USERDEFINED && alias.vt != VT_PTR) {
    out.Base = alias.vt;
  } else {
    ok = false;
  }
  ref->ReleaseTypeAttr(attr);
  return ok;
}

bool IsMissing(const VARIANT* v) { return !v || (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND); }

HRESULT DefaultValue(VARIANT* v, VARTYPE type) {
  VariantClear(v);
  V_VT(v) = type;
  switch (type) {
    case VT_BSTR: V_BSTR(v) = SysAllocString(L""); return V_BSTR(v) ? S_OK : E_OUTOFMEMORY;
    case VT_DISPATCH: V_DISPATCH(v) = nullptr; return S_OK;
    case VT_BOOL: V_BOOL(v) = VARIANT_FALSE; return S_OK;
    case VT_I2: V_I2(v) = 0; return S_OK;
    case VT_I4: V_I4(v) = 0; return S_OK;
    default: return VariantChangeType(v, v, 0, type);
  }
}

// The caller's value converted to `type`.
HRESULT ToParameter(const VARIANT* arg, VARTYPE type, VARIANT* out) {
  if (IsMissing(arg)) return DefaultValue(out, type);
  UniqueVariant value;
  HRESULT hr = VariantCopyInd(value.Get(), const_cast<VARIANT*>(arg));
  if (FAILED(hr)) return hr;
  if (type == VT_DISPATCH) {
    VARTYPE vt = V_VT(value.Get());
    if (vt == VT_EMPTY || vt == VT_NULL) return DefaultValue(out, VT_DISPATCH);
    if (vt == VT_DISPATCH) return VariantCopy(out, value.Get());
    if (vt == VT_UNKNOWN && V_UNKNOWN(value.Get())) {
      IDispatch* d = nullptr;
      hr = V_UNKNOWN(value.Get())->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
      if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
      VariantClear(out);
      V_VT(out) = VT_DISPATCH;
      V_DISPATCH(out) = d;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  return VariantChangeType(out, value.Get(), 0, type);
}

// Stores `value` into a typed by-reference slot of the caller.
void StoreTyped(VARIANT* target, VARIANT* value) {
  const VARTYPE vt = V_VT(target) & ~VT_BYREF;
  UniqueVariant converted;
  if (FAILED(VariantChangeType(converted.Get(), value, 0, vt))) return;
  VARIANT* c = converted.Get();
  switch (vt) {
    case VT_BSTR:
      if (*V_BSTRREF(target)) SysFreeString(*V_BSTRREF(target));
      *V_BSTRREF(target) = V_BSTR(c);
      V_VT(c) = VT_EMPTY;
      break;
    case VT_DISPATCH:
      if (*V_DISPATCHREF(target)) (*V_DISPATCHREF(target))->Release();
      *V_DISPATCHREF(target) = V_DISPATCH(c);
      V_VT(c) = VT_EMPTY;
      break;
    case VT_I2: *V_I2REF(target) = V_I2(c); break;
    case VT_I4: *V_I4REF(target) = V_I4(c); break;
    case VT_BOOL: *V_BOOLREF(target) = V_BOOL(c); break;
    case VT_UI1: *V_UI1REF(target) = V_UI1(c); break;
    case VT_R4: *V_R4REF(target) = V_R4(c); break;
    case VT_R8: *V_R8REF(target) = V_R8(c); break;
    default: break;
  }
}

void WriteBack(VARIANT* arg, VARIANT* value) {
  if (IsMissing(arg) || !(V_VT(arg) & VT_BYREF)) return;
  if (V_VT(arg) == (VT_BYREF | VT_VARIANT)) {
    VARIANT* target = V_VARIANTREF(arg);
    if (!target || (V_VT(target) & VT_BYREF)) return;
    UniqueVariant copy;
    if (FAILED(VariantCopy(copy.Get(), value))) return;
    VariantClear(target);
    *target = *copy.Get();
    V_VT(copy.Get()) = VT_EMPTY;
    return;
  }
  StoreTyped(arg, value);
}

// A reference to the value inside `v`, as a by-reference argument of its type.
VARIANTARG ReferenceTo(VARIANT* v) {
  VARIANTARG ref;
  VariantInit(&ref);
  V_VT(&ref) = static_cast<VARTYPE>(V_VT(v) | VT_BYREF);
  switch (V_VT(v)) {
    case VT_BSTR: V_BSTRREF(&ref) = &V_BSTR(v); break;
    case VT_DISPATCH: V_DISPATCHREF(&ref) = &V_DISPATCH(v); break;
    case VT_I2: V_I2REF(&ref) = &V_I2(v); break;
    case VT_I4: V_I4REF(&ref) = &V_I4(v); break;
    case VT_BOOL: V_BOOLREF(&ref) = &V_BOOL(v); break;
    default: V_BYREF(&ref) = &V_NONE(v); break;
  }
  return ref;
}

// Where the argument of each input parameter is among the caller's arguments: named ones (first
// in rgvarg, each with its parameter's index in rgdispidNamedArgs) go to their parameter,
// positional ones (last first) fill the parameters from the first on. Unfilled slots are left
// out. `argErr` gets the rgvarg index of an argument that names no free parameter.
HRESULT PlaceArguments(const DISPPARAMS& params, UINT inputs, std::vector<VARIANT*>& slots, UINT* argErr) {
  slots.assign(inputs, nullptr);
  if (params.cNamedArgs > params.cArgs || (params.cNamedArgs && !params.rgdispidNamedArgs) ||
      (params.cArgs && !params.rgvarg)) {
    return E_INVALIDARG;
  }
  const UINT positional = params.cArgs - params.cNamedArgs;
  if (positional > inputs) return DISP_E_BADPARAMCOUNT;
  for (UINT k = 0; k < positional; ++k) slots[k] = &params.rgvarg[params.cArgs - 1 - k];
  for (UINT i = 0; i < params.cNamedArgs; ++i) {
    const DISPID id = params.rgdispidNamedArgs[i];
    if (id < 0 || static_cast<UINT>(id) >= inputs || slots[id]) {
      if (argErr) *argErr = i;
      return DISP_E_PARAMNOTFOUND;
    }
    slots[id] = &params.rgvarg[i];
  }
  return S_OK;
}

// The value a left-out argument takes: the declared default, or the type's empty value for an
// optional parameter without one. A required parameter cannot be left out.
HRESULT LeftOut(const PARAMDESC& desc, VARTYPE type, VARIANT* out) {
  if ((desc.wParamFlags & PARAMFLAG_FHASDEFAULT) && desc.pparamdescex) {
    VariantClear(out);
    return VariantChangeType(out, &desc.pparamdescex->varDefaultValue, 0, type);
  }
  if (desc.wParamFlags & PARAMFLAG_FOPT) return DefaultValue(out, type);
  return DISP_E_PARAMNOTOPTIONAL;
}

HRESULT Invoke(ITypeInfo* ti, void* object, DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result,
               EXCEPINFO* excepInfo, UINT* argErr) {
  if (!params) return E_INVALIDARG;
  if (!(flags & DISPATCH_METHOD) && !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;

  // The vtable view of the dual interface: every parameter, the result included, with the
  // method's place in the vtable.
  ComPtr<ITypeInfo> vtableInfo;
  HREFTYPE vtableRef = 0;
  if (FAILED(ti->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableRef)) ||
      FAILED(ti->GetRefTypeInfo(vtableRef, vtableInfo.Put()))) {
    return DISP_E_MEMBERNOTFOUND;
  }
  ITypeInfo* vti = vtableInfo.Get();
  TYPEATTR* attr = nullptr;
  HRESULT hr = vti->GetTypeAttr(&attr);
  if (FAILED(hr)) return hr;
  const WORD functions = attr->cFuncs;
  vti->ReleaseTypeAttr(attr);
  FuncDescPtr desc(nullptr, FuncDescDeleter{vti});
  for (UINT i = 0; i < functions && !desc; ++i) {
    FUNCDESC* d = nullptr;
    if (FAILED(vti->GetFuncDesc(i, &d))) continue;
    // A method, or a property read (VBScript reads a property with DISPATCH_PROPERTYGET).
    const bool kindFits =
        d->invkind == INVOKE_FUNC || (d->invkind == INVOKE_PROPERTYGET && (flags & DISPATCH_PROPERTYGET));
    if (d->memid == member && kindFits) {
      desc.reset(d);
    } else {
      vti->ReleaseFuncDesc(d);
    }
  }
  if (!desc) return DISP_E_MEMBERNOTFOUND;

  // The result is the method's last parameter; the others take the caller's arguments, in the
  // order GetIDsOfNames numbers them for named arguments.
  const UINT count = static_cast<UINT>(desc->cParams);
  UINT inputs = 0;
  for (UINT i = 0; i < count; ++i) {
    if (!(desc->lprgelemdescParam[i].paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) ++inputs;
  }
  std::vector<VARIANT*> slots;
  hr = PlaceArguments(*params, inputs, slots, argErr);
  if (FAILED(hr)) return hr;

  std::vector<UniqueVariant> values(count);
  std::vector<VARIANTARG> call(count);
  std::vector<VARIANTARG*> callPointers(count);
  std::vector<VARTYPE> callTypes(count);
  std::vector<VARIANT*> callerArgs(count, nullptr);
  std::vector<bool> byRef(count, false);
  int resultIndex = -1;
  UINT input = 0;
  for (UINT i = 0; i < count; ++i) {
    ParamType type;
    if (!ResolveType(vti, desc->lprgelemdescParam[i].tdesc, type)) return DISP_E_BADVARTYPE;
    const PARAMDESC& paramDesc = desc->lprgelemdescParam[i].paramdesc;
    if (paramDesc.wParamFlags & PARAMFLAG_FRETVAL) {
      resultIndex = static_cast<int>(i);
      hr = DefaultValue(values[i].Get(), type.Base);
      if (type.Base == VT_BSTR && SUCCEEDED(hr)) {
        // A result string is made by the method; start from none.
        SysFreeString(V_BSTR(values[i].Get()));
        V_BSTR(values[i].Get()) = nullptr;
      }
      if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
    } else {
      VARIANT* arg = slots[input++];
      if (IsMissing(arg)) {
        hr = LeftOut(paramDesc, type.Base, values[i].Get());
        if (hr == DISP_E_PARAMNOTOPTIONAL || hr == E_OUTOFMEMORY) return hr;
      } else {
        callerArgs[i] = arg;
        hr = ToParameter(arg, type.Base, values[i].Get());
        if (FAILED(hr) && argErr) *argErr = static_cast<UINT>(arg - params->rgvarg);
      }
      if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
    }
    byRef[i] = type.ByRef;
    call[i] = type.ByRef ? ReferenceTo(values[i].Get()) : *values[i].Get();
    callPointers[i] = &call[i];
    callTypes[i] = V_VT(&call[i]);
  }

  VARIANT returned;
  VariantInit(&returned);
  SetErrorInfo(0, nullptr);
  hr = DispCallFunc(object, desc->oVft, CC_STDCALL, VT_ERROR, count, callTypes.data(), callPointers.data(), &returned);
  if (FAILED(hr)) return hr;
  const HRESULT methodResult = V_ERROR(&returned);
  if (FAILED(methodResult)) {
    if (!excepInfo) return methodResult;
    ZeroMemory(excepInfo, sizeof *excepInfo);
    excepInfo->scode = methodResult;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) {
      info->GetSource(&excepInfo->bstrSource);
      info->GetDescription(&excepInfo->bstrDescription);
    }
    return DISP_E_EXCEPTION;
  }
  // Only a by-reference parameter can have changed; a value parameter leaves the caller's
  // variable as it was.
  for (UINT i = 0; i < count; ++i) {
    if (byRef[i]) WriteBack(callerArgs[i], values[i].Get());
  }
  if (result && resultIndex >= 0) *result = values[resultIndex].Release();  // the caller owns it now
  return S_OK;
}

}  // namespace

HRESULT InvokeWithScriptArguments(ITypeInfo* ti, void* object, DISPID member, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  // Nothing leaves IDispatch::Invoke as a C++ exception: the method itself guards its own
  // failures, and what could fail here is an allocation.
  try {
    return Invoke(ti, object, member, flags, params, result, excepInfo, argErr);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace qx::com
