/*
 * Binds the portable settings rules to Windows. Win32Environment answers their questions from
 * plugins.ini, the shell's common application-data folder, the temporary folder and the connection
 * provider's COM object. LoadSettings and SaveSettings run LoadSettingsFrom and SaveSettingsTo
 * against the one static record and the system registry. FolderFromConn creates the provider by
 * its ProgID on every call and reaches GetFolder through IDispatch, so COM must already be
 * initialised on the calling thread.
 */
#include "plugin/config/settings_win32.h"

#include <windows.h>
#include <oleauto.h>
#include <shlobj.h>

#include <vector>

#include "common/registry/win32_registry.h"
#include "common/text/ansi.h"
#include "common/win/com_handles.h"
#include "common/win/file_paths.h"
#include "plugin/config/debug_log.h"

namespace qx::config {

namespace {

constexpr LONG kSfHostCommonApplData = -2;
constexpr LONG kSfDeskTop = 0;

// Trailing separators are dropped first, so "C:\Prog\Bin\" gives "C:\Prog" just as "C:\Prog\Bin"
// does; a path with no separator gives an empty string, and the ini path then becomes
// "\plugins.ini".
std::string ParentFolder(const std::string& folder) {
  std::string f = folder;
  while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  const auto slash = f.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : f.substr(0, slash);
}

// At least three characters are kept, so a drive root such as "C:\" keeps its separator while
// "C:\Temp\" becomes "C:\Temp".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

class Win32Environment : public SettingsEnvironment {
 public:
  explicit Win32Environment(std::string iniPath) : ini_(std::move(iniPath)) {}
  std::string ReadIni(const std::string& section, const std::string& key) override {
    return registry::ReadIniValue(section, key, ini_);
  }
  std::string HostCommonApplData() override { return HostCommonApplDataFromConn(); }
  std::string MachineCommonApplData() override {
    char path[MAX_PATH + 1] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return WithoutTrailingSlash(path);
  }
  std::string TempFolder() override {
    char path[MAX_PATH + 1] = {};
    // GetTempPathA returns the size it needs, which is not less than the buffer, when the path
    // does not fit; that case and 0 (failure) both give an empty string.
    const DWORD n = GetTempPathA(sizeof path, path);
    if (n == 0 || n >= sizeof path) return {};
    return WithoutTrailingSlash(path);
  }
  std::string PrepareFolder(const std::string& path) override {
    // One CreateDirectoryA call makes only the last level; its result is ignored, and the second
    // IsFolder check decides.
    if (!win::IsFolder(path)) CreateDirectoryA(path.c_str(), nullptr);
    if (!win::IsFolder(path)) return {};
    std::vector<char> shortPath(MAX_PATH + 1);
    // When the buffer is too small GetShortPathNameA returns the size it needs, terminator
    // included, so there is one retry at that size; a result that still fails falls back to the
    // long path.
    DWORD n = GetShortPathNameA(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    if (n >= shortPath.size()) {
      shortPath.resize(n + 1);
      n = GetShortPathNameA(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    }
    if (n == 0 || n >= shortPath.size()) return path;
    return std::string(shortPath.data(), n);
  }
  bool FolderExists(const std::string& path) override { return win::IsFolder(path); }

 private:
  std::string ini_;
};

}  // namespace

// A function-local static is built on the first call; every caller then shares this one record for
// the life of the process.
PluginSettingsRecord& PluginSettings() {
  static PluginSettingsRecord settings;
  return settings;
}

std::string HostCommonApplDataFromConn() { return FolderFromConn(kSfHostCommonApplData); }

std::string DesktopFolderFromConn() { return FolderFromConn(kSfDeskTop); }

std::string FolderFromConn(long selector) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(L"QXConn.Conn", &clsid))) return {};
  win::ComPtr<IDispatch> conn;
  // Only an in-process server is accepted; any failure in creation, name lookup or the call gives
  // an empty string, not an error.
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, conn.PutVoid())) || !conn) return {};
  OLECHAR name[] = L"GetFolder";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  if (FAILED(conn->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return {};
  LONG folder = selector;
  VARIANTARG arg;
  VariantInit(&arg);
  // The selector is passed by reference, pointing at the local LONG, which lives until Invoke
  // returns.
  arg.vt = VT_I4 | VT_BYREF;
  arg.plVal = &folder;
  DISPPARAMS params = {&arg, nullptr, 1, 0};
  win::UniqueVariant result;
  if (FAILED(conn->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.Put(), nullptr, nullptr)))
    return {};
  // Only a non-null BSTR result is accepted; its length comes from SysStringLen rather than a
  // terminator.
  if (result.Get()->vt != VT_BSTR || !result.Get()->bstrVal) return {};
  const BSTR b = result.Get()->bstrVal;
  std::string path = Utf16ToAnsi(std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b)));
  return WithoutTrailingSlash(path);
}

std::vector<std::string> LoadSettings(const std::string& programFolder, const std::string& productName) {
  PluginSettingsRecord& s = PluginSettings();
  // LoadSettingsFrom expects ProductName to be set already; an empty name gives
  // kDefaultProductName.
  s.ProductName = productName.empty() ? kDefaultProductName : productName;
  Win32Environment env(ParentFolder(programFolder) + "\\plugins.ini");
  return LoadSettingsFrom(s, registry::SystemRegistry(), env);
}

void SaveSettings() {
  const PluginSettingsRecord& s = PluginSettings();
  const std::vector<std::string> refused = SaveSettingsTo(s, registry::SystemRegistry());
  if (refused.empty()) return;
  std::string names;
  // Joins the refused names with ", ", so {"Options\BitDepth", "Position\Left"} gives
  // "Options\BitDepth, Position\Left".
  for (const auto& name : refused) names += (names.empty() ? "" : ", ") + name;
  LogStatus(
      "Settings not saved, the registry refused them (an administrator's right is needed for the options under HKLM\\" +
      s.PluginKey + "): " + names);
}

}  // namespace qx::config
