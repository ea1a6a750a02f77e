/*
 * Writes and deletes the registry keys of one in-process COM class under
 * HKEY_LOCAL_MACHINE\SOFTWARE\Classes in the 32-bit view. The CLSID key gets the server path,
 * apartment threading and the ProgIDs, and the ProgID keys point back to the CLSID. A versioned
 * class also gets its versioned ProgID and CurVer. A class with a type library gets a TypeLib key,
 * and the library embedded in the module is registered. Any failure during registration calls
 * UnregisterComClass, so a half-written class is removed again.
 */
#include "common/com/com_registration.h"

#include <oleauto.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "common/registry/win32_registry.h"
#include "common/com/bstr_text.h"
#include "common/win/com_handles.h"
#include "common/win/handles.h"

namespace qx::com {

namespace {

using win::ComPtr;
using win::UniqueKey;

const char kClasses[] = "SOFTWARE\\Classes";

// Creates the key and any missing parents. A null name sets the key's default value, and the size
// includes the terminating null, as REG_SZ stores it.
LONG SetKeyValue(const std::string& path, const char* name, const std::string& value) {
  UniqueKey key;
  LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kClasses) + "\\" + path).c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.Put(), nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  return RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
}

// Removes the key with all its subkeys. When the Classes key cannot be opened, or the path is
// absent, nothing happens.
void DeleteTree(const std::string& path) {
  UniqueKey classes;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClasses, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, classes.Put()) ==
      ERROR_SUCCESS) {
    RegDeleteTreeA(classes.Get(), path.c_str());
  }
}

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  // A return of 0 means failure and MAX_PATH means a truncated path. Both give an empty string,
  // which RegisterComClass rejects.
  return n == 0 || n >= MAX_PATH ? std::string() : std::string(path, n);
}

// "QXLink.Appl.1" for a class of version 1; empty for a class without a version.
std::string VersionedProgId(const ComClass& c) {
  if (!c.Version || !c.ProgId || !*c.ProgId) return {};
  return std::string(c.ProgId) + "." + std::to_string(c.Version);
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::string GuidText(const GUID& id) {
  wchar_t text[40] = {};
  // StringFromGUID2 returns 0 when the buffer is too small; 40 characters hold the braced form and
  // its null.
  if (StringFromGUID2(id, text, 40) == 0) return {};
  return WideToAnsi(text);
}

}  // namespace

HRESULT RegisterComClass(HMODULE module, const ComClass& c) {
  const std::string path = ModulePath(module);
  if (path.empty()) return SELFREG_E_CLASS;
  const std::string clsid = GuidText(*c.ClassId);
  if (clsid.empty() || !c.ProgId || !*c.ProgId) return SELFREG_E_CLASS;
  const std::string progId = c.ProgId;
  const std::string versioned = VersionedProgId(c);
  const std::string description = c.Description;
  const std::string clsidKey = "CLSID\\" + clsid;
  struct Value {
    std::string Key;
    const char* Name;
    std::string Text;
  };
  std::vector<Value> values = {
      {clsidKey, nullptr, description},
      {clsidKey + "\\InprocServer32", nullptr, path},
      {clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsidKey + "\\ProgID", nullptr, versioned.empty() ? progId : versioned},
      {clsidKey + "\\VersionIndependentProgID", nullptr, progId},
      {progId, nullptr, description},
      {progId + "\\CLSID", nullptr, clsid},
  };
  if (!versioned.empty()) {
    values.push_back({progId + "\\CurVer", nullptr, versioned});
    values.push_back({versioned, nullptr, description});
    values.push_back({versioned + "\\CLSID", nullptr, clsid});
  }
  for (const auto& v : values) {
    if (SetKeyValue(v.Key, v.Name, v.Text) != ERROR_SUCCESS) {
      UnregisterComClass(c);
      return SELFREG_E_CLASS;
    }
  }
  if (!c.TypeLibrary) return S_OK;
  if (SetKeyValue(clsidKey + "\\TypeLib", nullptr, GuidText(*c.TypeLibrary)) != ERROR_SUCCESS) {
    UnregisterComClass(c);
    return SELFREG_E_CLASS;
  }
  std::wstring widePath = AnsiToWide(path);
  ComPtr<ITypeLib> lib;
  // REGKIND_NONE only loads the library from the module's resources. RegisterTypeLib then records
  // it with the module path and no help directory.
  HRESULT hr = LoadTypeLibEx(widePath.c_str(), REGKIND_NONE, lib.Put());
  if (SUCCEEDED(hr)) hr = RegisterTypeLib(lib.Get(), const_cast<LPOLESTR>(widePath.c_str()), nullptr);
  if (FAILED(hr)) {
    UnregisterComClass(c);
    return SELFREG_E_TYPELIB;
  }
  return S_OK;
}

HRESULT UnregisterComClass(const ComClass& c) {
  // Removes version 1.0 of the library for the neutral locale and SYS_WIN32, ignoring the result,
  // so unregistering goes on even when it was never registered.
  if (c.TypeLibrary) UnRegisterTypeLib(*c.TypeLibrary, 1, 0, LOCALE_NEUTRAL, SYS_WIN32);
  // Never a whole branch: without its own key name nothing is deleted.
  const std::string clsid = GuidText(*c.ClassId);
  if (!clsid.empty()) DeleteTree("CLSID\\" + clsid);
  if (c.ProgId && *c.ProgId) {
    DeleteTree(c.ProgId);
    const std::string versioned = VersionedProgId(c);
    if (!versioned.empty()) DeleteTree(versioned);
  }
  return S_OK;
}

}  // namespace qx::com
