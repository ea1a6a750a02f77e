/*
 * Writes and removes the registry entries of an in-process COM class under
 * HKEY_LOCAL_MACHINE\SOFTWARE\Classes in the 32-bit view. RegisterComClass writes the CLSID and
 * ProgID keys from a fixed table, then optionally the type library read from the module's own
 * file. Any failed step calls UnregisterComClass, so a partial registration is removed before the
 * error returns.
 */
#include "conn/com_registration.h"

#include <oleauto.h>
#include <olectl.h>

#include "common/registry/win32_registry.h"
#include "conn/bstr_text.h"
#include "conn/com_ptr.h"

namespace qx::conn {

namespace {

const char kClasses[] = "SOFTWARE\\Classes";

LONG SetKeyValue(const std::string& path, const char* name, const std::string& value) {
  registry::UniqueKey key;
  // Creates the key if it is absent; KEY_WOW64_32KEY makes a 64-bit process write to the same
  // 32-bit view that DeleteTree removes from.
  LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kClasses) + "\\" + path).c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.Put(), nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // The size counts the terminating zero, as REG_SZ expects: a 4-character value is stored as 5
  // bytes.
  return RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
}

void DeleteTree(const std::string& path) {
  registry::UniqueKey classes;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClasses, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, classes.Put()) ==
      ERROR_SUCCESS) {
    RegDeleteTreeA(classes.Get(), path.c_str());
  }
}

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut off, so it is treated like a failure and yields an
  // empty string, which RegisterComClass rejects.
  return n == 0 || n >= MAX_PATH ? std::string() : std::string(path, n);
}

}  // namespace

HRESULT RegisterComClass(HMODULE module, const ComClassRegistration& r) {
  const std::string path = ModulePath(module);
  if (path.empty()) return SELFREG_E_CLASS;
  const std::string clsidKey = "CLSID\\" + r.Clsid;
  const struct {
    std::string Key;
    const char* Name;
    std::string Value;
  } values[] = {
      {clsidKey, nullptr, r.Description},
      {clsidKey + "\\InprocServer32", nullptr, path},
      {clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsidKey + "\\ProgID", nullptr, r.ProgId},
      {clsidKey + "\\VersionIndependentProgID", nullptr, r.ProgId},
      {r.ProgId, nullptr, r.Description},
      {r.ProgId + "\\CLSID", nullptr, r.Clsid},
  };
  for (const auto& v : values) {
    if (SetKeyValue(v.Key, v.Name, v.Value) != ERROR_SUCCESS) {
      UnregisterComClass(r);
      return SELFREG_E_CLASS;
    }
  }
  if (r.TypeLibId.empty()) return S_OK;
  if (SetKeyValue(clsidKey + "\\TypeLib", nullptr, r.TypeLibId) != ERROR_SUCCESS) {
    UnregisterComClass(r);
    return SELFREG_E_CLASS;
  }
  std::wstring widePath = AnsiToWide(path);
  ComPtr<ITypeLib> lib;
  // The type library is read from the module file itself; REGKIND_NONE only loads it, and
  // RegisterTypeLib then registers it with that path.
  HRESULT hr = LoadTypeLibEx(widePath.c_str(), REGKIND_NONE, lib.Put());
  if (SUCCEEDED(hr)) hr = RegisterTypeLib(lib.Get(), const_cast<LPOLESTR>(widePath.c_str()), nullptr);
  if (FAILED(hr)) {
    UnregisterComClass(r);
    return SELFREG_E_TYPELIB;
  }
  return S_OK;
}

HRESULT UnregisterComClass(const ComClassRegistration& r) {
  if (!r.TypeLibId.empty()) {
    GUID libId;
    std::wstring text = AnsiToWide(r.TypeLibId);
    if (SUCCEEDED(CLSIDFromString(text.c_str(), &libId))) {
      // Only version 1.0 is removed. An id that does not parse is skipped, and the result is S_OK
      // either way.
      UnRegisterTypeLib(libId, 1, 0, LOCALE_NEUTRAL, SYS_WIN32);
    }
  }
  DeleteTree("CLSID\\" + r.Clsid);
  DeleteTree(r.ProgId);
  return S_OK;
}

}  // namespace qx::conn
