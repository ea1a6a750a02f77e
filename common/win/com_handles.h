#pragma once
// Owners of COM resources: interface pointers, BSTRs and VARIANTs, and the COM initialisation of
// a thread. Same verbs as every owner of unique.h: Get, Put, Reset, Release.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "common/win/unique.h"

namespace qx::win {

template <typename T>
void ReleaseInterface(T* p) {
  p->Release();
}
inline void FreeBstr(BSTR b) { SysFreeString(b); }

// An interface pointer; the owner holds one reference.
template <typename T>
using ComPtr = Unique<T*, &ReleaseInterface<T>>;
// A BSTR, freed with SysFreeString.
using UniqueBstr = Unique<BSTR, &FreeBstr>;

// A new BSTR holding `text` (empty when memory runs out).
inline UniqueBstr MakeBstr(const std::wstring& text) {
  return UniqueBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

// A new reference to `p` (which may be null), for a second owner.
template <typename T>
ComPtr<T> AddReference(T* p) {
  if (p) p->AddRef();
  return ComPtr<T>(p);
}

// An EXCEPINFO that IDispatch::Invoke filled: its texts freed when the owner goes.
class UniqueExcepInfo {
 public:
  UniqueExcepInfo() = default;
  ~UniqueExcepInfo() { Reset(); }
  UniqueExcepInfo(const UniqueExcepInfo&) = delete;
  UniqueExcepInfo& operator=(const UniqueExcepInfo&) = delete;

  const EXCEPINFO* Get() const { return &e_; }
  EXCEPINFO* Put() {
    Reset();
    return &e_;
  }
  void Reset() {
    SysFreeString(e_.bstrSource);
    SysFreeString(e_.bstrDescription);
    SysFreeString(e_.bstrHelpFile);
    e_ = EXCEPINFO{};
  }

 private:
  EXCEPINFO e_{};
};

// A VARIANT, cleared with VariantClear. Put() clears it and hands it out as an out-parameter;
// Release() moves the value to the caller and leaves this one empty.
class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&v_); }
  ~UniqueVariant() { Reset(); }
  UniqueVariant(UniqueVariant&& o) noexcept : v_(o.Release()) {}
  UniqueVariant& operator=(UniqueVariant&& o) noexcept {
    if (this != &o) {
      Reset();
      v_ = o.Release();
    }
    return *this;
  }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;

  VARIANT* Get() { return &v_; }
  const VARIANT* Get() const { return &v_; }
  VARIANT* Put() {
    Reset();
    return &v_;
  }
  void Reset() { VariantClear(&v_); }
  VARIANT Release() {
    VARIANT out = v_;
    VariantInit(&v_);
    return out;
  }

 private:
  VARIANT v_;
};

// COM initialisation of the calling thread (single-threaded apartment), undone when the owner
// goes.
class ComApartment {
 public:
  ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  HRESULT Result() const { return hr_; }

 private:
  HRESULT hr_;
};

}  // namespace qx::win
