/*
 * Shows the About box: the OEM name, the version, the rights line, and the name, date and file
 * version of each sensor library found in the program folder, with one more line when the sensors
 * are simulated. A System Info button starts the system's MSINFO32 program, found through the
 * registry or the system folder. ShowModal builds a popup window whose controls are placed in
 * 96-dpi units, scales them to the window's dpi, and runs a modal loop until the box is hidden. It
 * then destroys the box. OnDpiChanged repeats the font and layout steps.
 */
#include "plugin/config/frmAbout.h"

#include <vector>

#include "common/registry/win32_registry.h"
#include "common/win/dialog_parts.h"
#include "common/win/dpi.h"
#include "common/win/file_paths.h"
#include "common/win/handles.h"
#include "outside/sensor/sensor_component.h"
#include "plugin/config/about_text.h"
#include "plugin/config/language_win32.h"
#include "plugin/config/settings_win32.h"
#include "plugin/config/ui_context.h"

namespace qx::config {

namespace {

// OK takes IDOK so that it shares its id with the standard command, and HandleMessage treats it
// the same as IDCANCEL.
enum : int { kCmdOk = IDOK, kCmdSysInfo = 101 };
// The room the simulated-sensor line takes (two lines of the box's font).
constexpr int kSimulatedRowHeight = 44;

// Gives "major.minor.build.revision" from the fixed version block, with each part taken from one
// 16-bit half. For example, a dwFileVersionMS of 0x00020003 gives "2.3" in front. Any failure
// gives an empty string.
std::string FileVersion(const std::string& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  // A block shorter than the fixed structure is rejected rather than read past its end.
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &len) || !fixed || len < sizeof *fixed)
    return {};
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

// The last write time is turned into local time and shown in the user's short date and time
// formats. A file whose attributes cannot be read gives an empty string.
std::string Modified(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return {};
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &st)) return {};
  char date[64] = {};
  char time[64] = {};
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, sizeof time);
  return std::string(date) + " " + time;
}

// The box's own font: the system font, made for its dpi. (The window helper's PrepareWindow gives
// the controls the dialog font over it, as it always has.)
HFONT StockSystemFont() { return static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

// The client area of the 96-dpi layout.
constexpr int kClientWidth = 420;
// With a simulated line the height becomes 250 + 44 = 294, as ClientHeight computes it.
constexpr int kClientHeight = 250;

// Switches the file-system redirection of the 32-bit subsystem off for the thread while it lives.
class RedirectionOff {
 public:
  RedirectionOff() {
    HMODULE k = GetModuleHandleA("kernel32.dll");
    // Both functions are looked up at run time. Where either one is missing, nothing is switched
    // off and the destructor reverts nothing.
    disable_ = reinterpret_cast<Disable>(reinterpret_cast<void*>(GetProcAddress(k, "Wow64DisableWow64FsRedirection")));
    revert_ = reinterpret_cast<Revert>(reinterpret_cast<void*>(GetProcAddress(k, "Wow64RevertWow64FsRedirection")));
    active_ = disable_ && revert_ && disable_(&old_);
  }
  ~RedirectionOff() {
    // Only a switch that this object made is reverted, with the state saved when it was made.
    if (active_) revert_(old_);
  }
  RedirectionOff(const RedirectionOff&) = delete;
  // Copying is not allowed, so the saved state is reverted once, by the one owner.
  RedirectionOff& operator=(const RedirectionOff&) = delete;

 private:
  using Disable = BOOL(WINAPI*)(PVOID*);
  using Revert = BOOL(WINAPI*)(PVOID);
  Disable disable_ = nullptr;
  Revert revert_ = nullptr;
  PVOID old_ = nullptr;
  bool active_ = false;
};

}  // namespace

std::string LibraryInfo(const std::string& folder, bool simulated) {
  std::string lines;
  std::vector<const char*> names = {"\\TKRUSB.dll", "\\TenkLib.dll"};
  // The simulated library sits in the Kit subfolder and is only looked for when the sensors are
  // simulated.
  if (simulated) names.push_back("\\Kit\\TKRUSBSim.dll");
  for (const char* name : names) {
    const std::string path = folder + name;
    // name + 1 drops the leading backslash from the shown name. Files that are missing are left
    // out.
    if (win::IsFile(path)) lines += LibraryLine(name + 1, Modified(path), FileVersion(path));
  }
  return lines.empty() ? std::string(kNoLibraries) : lines;
}

// KeyVal is emptied first, so it is empty whenever this returns false.
bool GetKeyValue(HKEY KeyRoot, const std::string& Keyname, const std::string& SubKeyRef, std::string& KeyVal) {
  KeyVal.clear();
  win::UniqueKey key;
  if (RegOpenKeyExA(KeyRoot, Keyname.c_str(), 0, KEY_ALL_ACCESS, key.Put()) != ERROR_SUCCESS) return false;
  char buffer[1024];
  DWORD size = sizeof buffer;
  DWORD type = 0;
  if (RegQueryValueExA(key.Get(), SubKeyRef.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // The text stops at its first NUL, which also removes the terminator that the registry includes
  // in the size.
  KeyVal.assign(buffer, size > sizeof buffer ? sizeof buffer : size);
  KeyVal = KeyVal.substr(0, KeyVal.find('\0'));
  return true;
}

void StartSysInfo() {
  // With redirection off, a 32-bit process looks in the native system folder instead of the
  // redirected one.
  RedirectionOff redirection;
  std::string program;
  std::string location;
  // Only the first key that can be read is used. A PATH value is taken as it stands, without
  // checking the file. If the location key is found but holds no MSINFO32.EXE, the system folder
  // is not tried.
  if (GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", program)) {
  } else if (GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", location)) {
    program = location + "\\MSINFO32.EXE";
    if (!win::IsFile(program)) program.clear();
  } else {
    char system[MAX_PATH + 1] = {};
    const UINT n = GetSystemDirectoryA(system, MAX_PATH);
    // A result of MAX_PATH or more is the size the path would need, not a path that fits.
    if (n > 0 && n < MAX_PATH) {
      program = std::string(system) + "\\MSINFO32.EXE";
      if (!win::IsFile(program)) program.clear();
    }
  }
  if (program.empty()) {
    MessageBoxA(nullptr, "System Information Is Unavailable At This Time", PluginSettings().ProductName.c_str(), MB_OK);
    return;
  }
  // The path is quoted so that a folder name with spaces stays one argument.
  std::string commandLine = "\"" + program + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi = {};
  if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    win::UniqueHandle process(pi.hProcess);
    // Both handles are closed at once, and the program is not waited for.
    win::UniqueHandle thread(pi.hThread);
  }
}

void frmAbout::ShowModal(HWND owner) {
  const PluginSettingsRecord& s = PluginSettings();
  const std::string title = GetText(kAboutTitleTextId) + " " + s.OEMName;
  RECT frame = {0, 0, kClientWidth, ClientHeight()};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  const int w = frame.right - frame.left;
  const int h = frame.bottom - frame.top;
  const win::WindowClass windowClass{kAboutClass, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
                                     LoadCursor(nullptr, IDC_ARROW)};
  // The box is centred across the screen and a third of the way down, then moved by
  // PlaceHighOnScreen. If it cannot be created, nothing is shown.
  if (!Create(windowClass, title.c_str(), style, WS_EX_DLGMODALFRAME,
              {(GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 3, w, h, owner}))
    return;
  HWND hwnd = Handle();
  CreateControls();
  Layout();  // the window's dpi is known once it exists
  win::PlaceHighOnScreen(hwnd);
  if (Ui().Dialogs) Ui().Dialogs->PrepareWindow(hwnd);
  ShowWindow(hwnd, SW_SHOW);
  SetFocus(GetDlgItem(hwnd, kCmdOk));
  // Closing only hides the box: its owner is enabled again before the box goes, so that the
  // owner (the setup dialog) is what becomes active, not another program's window.
  win::RunModal(hwnd, owner, [this] { return !Handle() || !IsWindowVisible(Handle()); });
  // The loop ends once the box is hidden or gone, and only then is the window destroyed.
  Destroy();
}

void frmAbout::CreateControls() {
  const PluginSettingsRecord& s = PluginSettings();
  SYSTEMTIME now;
  GetLocalTime(&now);
  const HWND parent = Handle();
  // Clearing the list keeps a second call from placing the old controls again.
  placed_.clear();
  font_ = win::FontLikeFor(StockSystemFont(), Dpi());
  // If no font could be made for the dpi, the stock font itself is used.
  const HFONT font = font_.Get() ? font_.Get() : StockSystemFont();
  const auto add = [&](const char* cls, const std::string& text, DWORD style, int id, int x, int y, int w, int h) {
    placed_.push_back({win::AddChild(parent, cls, text, style, id, 0, font), x, y, w, h});
  };
  const DWORD label = SS_LEFT | SS_NOPREFIX;
  const DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
  add("STATIC", s.OEMName, label, 0, 12, 12, 396, 20);  // lblTitle
  const std::string version = "Version " + std::to_string(info_.Major) + "." + std::to_string(info_.Minor) + "." +
                              std::to_string(info_.Revision);
  add("STATIC", version, label, 0, 12, 36, 396, 18);                           // lblVersion
  add("STATIC", RightsLine(now.wYear, s.Company), label, 0, 12, 58, 396, 18);  // lblDescription
  // Simulated sensors: a line of its own above the libraries, and the rest moves down.
  const int y = info_.Simulated ? kSimulatedRowHeight : 0;
  // With y = 44, this line sits at 82 and is 38 high, and the group box below moves from 84 down
  // to 128.
  if (info_.Simulated)
    add("STATIC", sensor::MarkedSimulated(GetText(kAboutSimulatedTextId)), label, 0, 12, 82, 396, y - 6);
  add("BUTTON", "", BS_GROUPBOX, 0, 12, 84 + y, 396, 110);                                           // Frame1
  add("STATIC", "DLL info:", label, 0, 22, 100 + y, 376, 16);                                        // Label1
  add("STATIC", LibraryInfo(info_.ProgramFolder, info_.Simulated), label, 0, 22, 118 + y, 376, 70);  // lbl_DLLInfo
  add("BUTTON", "OK", button, kCmdOk, 320, 210 + y, 88, 26);
  add("BUTTON", "&System Info...", button, kCmdSysInfo, 196, 210 + y, 116, 26);
}

int frmAbout::ClientHeight() const { return kClientHeight + (info_.Simulated ? kSimulatedRowHeight : 0); }

void frmAbout::Layout() {
  // Each control keeps its 96-dpi place and size, and only its scaled values change with the dpi.
  for (const Placed& p : placed_) win::Place(p.Control, Scale(p.X), Scale(p.Y), Scale(p.Width), Scale(p.Height));
  win::SizeClient(Handle(), Scale(kClientWidth), Scale(ClientHeight()));
}

void frmAbout::OnDpiChanged() {
  // The children get a font made for the new dpi, and the helper then lays the dialog font over it
  // again, as it does at creation.
  win::UseChildrenFont(Handle(), win::FontLikeFor(StockSystemFont(), Dpi()), font_, StockSystemFont());
  if (Ui().Dialogs) Ui().Dialogs->PrepareWindow(Handle());
  Layout();
}

LRESULT frmAbout::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // OK, Cancel and WM_CLOSE only hide the box, which is the condition that ends ShowModal's
      // loop. Every WM_COMMAND is answered with 0.
      if (LOWORD(wParam) == kCmdOk || LOWORD(wParam) == IDCANCEL)
        ShowWindow(Handle(), SW_HIDE);
      else if (LOWORD(wParam) == kCmdSysInfo)
        StartSysInfo();
      return 0;
    case WM_CLOSE: ShowWindow(Handle(), SW_HIDE); return 0;
    default: break;
  }
  return Window::HandleMessage(msg, wParam, lParam);
}

}  // namespace qx::config
