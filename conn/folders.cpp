/*
 * Resolves folder selectors to paths and sets folder permissions through a late-bound
 * access-control component. Negative selectors stand for host-specific folders; the others are
 * passed to the shell as CSIDL values. The shared data folder comes from SharedDataFolder, using a
 * Win32FolderSystem that maps each folder operation onto a Win32 call. SetFileFolderPermissions
 * drives the component by dispatch id in a fixed order of steps and stops at the first checked
 * step whose result code is not zero.
 */
#include "conn/folders.h"

#include <windows.h>
#include <oleauto.h>
#include <shlobj.h>

#include "QxAccessControl.h"
#include "common/com/bstr_text.h"
#include "common/win/com_handles.h"
#include "conn/data_folder.h"

namespace qx::conn {

namespace {

const int kHostAppFolder = -1;
const int kHostCommonApplData = -2;
const int kTemporary = -3;
const int kCommonAutostart = 18;

bool FolderExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  // A file with the folder's name reads as not existing.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string WithoutTrailingSlash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

std::string ShellFolder(int csidl) {
  char path[MAX_PATH + 1] = {};
  // CSIDL_FLAG_CREATE makes the shell create a missing folder; any failure gives an empty path.
  if (FAILED(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path))) {
    return {};
  }
  path[MAX_PATH] = '\0';
  return WithoutTrailingSlash(path);
}

std::string TempFolder() {
  char path[MAX_PATH + 1] = {};
  DWORD n = GetTempPathA(MAX_PATH, path);
  // GetTempPathA returns the needed size when the buffer is too small, so a result above MAX_PATH
  // means there is no usable path.
  if (n == 0 || n > MAX_PATH) return {};
  return WithoutTrailingSlash(path);
}

const char kUsersSid[] = "S-1-5-32-545";

class Win32FolderSystem : public FolderSystem {
 public:
  bool Exists(const std::string& folder) override { return FolderExists(folder); }
  void Create(const std::string& folder) override { CreateDirectoryA(folder.c_str(), nullptr); }
  bool NotWritable(const std::string& folder) override { return FolderNotWritable(folder); }
  void GrantUsersFullControl(const std::string& folder) override {
    SetFileFolderPermissions(folder, "full", kUsersSid, true);
  }
  std::string CommonAppData() override { return ShellFolder(CSIDL_COMMON_APPDATA); }
  std::string Temp() override { return TempFolder(); }
};

// Late-bound call of the access-control component by dispatch id; the 32-bit result code.
HRESULT CallById(IDispatch* d, DISPID id, VARIANT* argsLastFirst, UINT count, VARIANT* result) {
  // DISPPARAMS takes its arguments in reverse order, and no named arguments are passed here.
  DISPPARAMS p{argsLastFirst, nullptr, count, 0};
  win::UniqueExcepInfo e;
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, result, e.Put(), nullptr);
}

VARIANT Bstr(BSTR b) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = b;
  return v;
}
VARIANT I4(LONG n) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = n;
  return v;
}
VARIANT Bool(bool b) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BOOL;
  V_BOOL(&v) = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

LONG ResultCode(HRESULT hr, VARIANT* result) {
  // A failed call yields its HRESULT as the code, and a result that cannot be turned into an
  // integer yields -1. Only a zero result counts as success.
  if (FAILED(hr)) return hr;
  win::UniqueVariant n;
  if (FAILED(VariantChangeType(n.Get(), result, 0, VT_I4))) return -1;
  return V_I4(n.Get());
}

std::string TextResult(IDispatch* d, DISPID id, VARIANT* args, UINT count) {
  win::UniqueVariant r, text;
  if (FAILED(CallById(d, id, args, count, r.Get()))) return {};
  if (FAILED(VariantChangeType(text.Get(), r.Get(), 0, VT_BSTR))) return {};
  return com::BstrToAnsi(V_BSTR(text.Get()));
}

}  // namespace

std::string GetFolder(int selector, const HostState& host) {
  if (selector == kHostAppFolder) return host.HostFolder;
  if (selector == kTemporary) return TempFolder();
  if (selector == kHostCommonApplData) {
    Win32FolderSystem fs;
    return SharedDataFolder(host, fs);
  }
  if (selector < 0) return {};
  // Selector 18 is turned into CSIDL_COMMON_STARTUP, and other non-negative selectors go to the
  // shell unchanged. Negative selectors without a meaning give an empty path.
  return ShellFolder(selector == kCommonAutostart ? CSIDL_COMMON_STARTUP : selector);
}

bool FolderNotWritable(const std::string& folder) {
  const std::string test = folder + "\\TestFolder";
  // An already existing test folder counts as created; it is then checked and removed like a new
  // one.
  if (!CreateDirectoryA(test.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return true;
  if (!FolderExists(test)) return true;
  RemoveDirectoryA(test.c_str());
  // A test folder that still exists after removal marks the folder as not writable.
  return FolderExists(test);
}

std::string SetFileFolderPermissions(const std::string& path, const std::string& rights, const std::string& objects,
                                     bool recurse) {
  win::ComPtr<IDispatch> acl;
  HRESULT hr = CoCreateInstance(CLSID_AccessList, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, acl.PutVoid());
  if (FAILED(hr)) {
    // The HRESULT is shown as eight hex digits.
    return "ERROR: SetObject failed: the access-control component cannot be created (0x" + [&] {
      char b[12];
      wsprintfA(b, "%08lX", static_cast<unsigned long>(hr));
      return std::string(b);
    }() + ")";
  }

  win::UniqueBstr bPath = win::MakeBstr(com::AnsiToWide(path)), bObjects = win::MakeBstr(com::AnsiToWide(objects)),
                  bRights = win::MakeBstr(com::AnsiToWide(rights));
  auto failure = [&](const char* step, LONG code) {
    // Method 17 gives the component's text for the failed code, and method 18 gives the operating
    // system's error text.
    VARIANT codeArg = I4(code);
    std::string message = TextResult(acl.Get(), 17, &codeArg, 1);
    std::string osError = TextResult(acl.Get(), 18, nullptr, 0);
    return std::string("ERROR: ") + step + " failed: " + message + "\r\nOS error: " + osError;
  };

  win::UniqueVariant r;
  {
    VARIANT args[] = {I4(1), Bstr(bPath.Get())};
    LONG code = ResultCode(CallById(acl.Get(), 2, args, 2, r.Put()), r.Get());
    if (code != 0) return failure("SetObject", code);
  }
  {
    VARIANT args[] = {I4(1)};
    LONG code = ResultCode(CallById(acl.Get(), 14, args, 1, r.Put()), r.Get());
    if (code != 0) return failure("SetAction", code);
  }
  {
    VARIANT args[] = {I4(recurse ? 6 : 1)};
    // The result of this step is not checked.
    CallById(acl.Get(), 4, args, 1, r.Put());
  }
  {
    // AddAce(trustee, trustee is a SID, rights, 0, false, 1, 1), arguments last first.
    VARIANT args[] = {I4(1), I4(1), Bool(false), I4(0), Bstr(bRights.Get()), Bool(true), Bstr(bObjects.Get())};
    LONG code = ResultCode(CallById(acl.Get(), 8, args, 7, r.Put()), r.Get());
    if (code != 0) return failure("AddAce", code);
  }
  {
    // This is the last step; the function reports success with an empty string only when it
    // returns zero.
    LONG code = ResultCode(CallById(acl.Get(), 16, nullptr, 0, r.Put()), r.Get());
    if (code != 0) return failure("Run", code);
  }
  return {};
}

}  // namespace qx::conn
