/*
 * The Win32 side of the controller: a hidden, zero-size owner window and the main tool window,
 * with four buttons, a status line and a read-only log box. It also provides timers, waits,
 * dialogs, files, settings, the setup dialog, sensors and device notices. Create registers both
 * classes, builds and lays out the windows for the window's dpi, and points the shared dialog
 * service, log and language module at them. Messages reach OnMessage through HandleMessage, and
 * timers, close requests and menu choices are passed to the attached form_. Those calls check
 * form_ and do nothing while none is attached, which the destructor relies on.
 */
#include "plugin/controller/main_window.h"

#include <fstream>

#include <shlobj.h>

#include <vector>

#include "common/win/dialog_parts.h"
#include "common/win/dpi.h"
#include "common/win/handles.h"
#include "common/win/twips.h"
#include "outside/enhance/QXEnhanc.h"
#include "outside/enhance/settings_dialog.h"
#include "plugin/config/debug_log.h"
#include "plugin/config/frmAbout.h"
#include "plugin/config/frmDlgBox.h"
#include "plugin/config/language_win32.h"
#include "plugin/config/settings_win32.h"
#include "plugin/config/setup_texts.h"
#include "plugin/config/ui_context.h"
#include "plugin/controller/frmMain.h"
#include "plugin/protocol/mdlTrace.h"
#include "plugin/protocol/win32_host_port.h"

namespace qx {

namespace {

constexpr const char* kMainClass = "QRT4400XPluginMain";
constexpr const char* kOwnerClass = "QRT4400XPluginOwner";

// Text IDs of the main window's buttons and of the pop-up menu's items (the menu keeps its
// English texts where a language file has none).
constexpr std::int32_t kCmdScanText = 1020;
// Text IDs for the buttons' tags. When a language file has no text for a menu ID, the matching
// English text is used.
constexpr std::int32_t kCmdIOText = 1030;
constexpr std::int32_t kCmdPanText = 1040;
constexpr std::int32_t kCmdCephText = 1050;
constexpr std::int32_t kMenuTextIds[] = {1061, 1062, 1063, 1064};
constexpr const char* kMenuTexts[] = {"Start Capture", "Abort Capture", "Setup...", "Exit"};
// The menu IDs start at 1 and equal i + 1 in ShowPopupMenu, because TrackPopupMenu with
// TPM_RETURNCMD returns 0 when the menu is dismissed.
enum MenuItem : UINT { kStartCapture = 1, kAbortCapture, kSetup, kExit };

// Timer IDs are the enum value plus one, so they run from 1 to 4. WM_TIMER maps them back with
// wParam − 1, and WM_DESTROY kills IDs 1 to 4; a value outside 0 to 3 would never be delivered or
// killed.
UINT_PTR TimerIdOf(ControllerTimer t) { return static_cast<UINT_PTR>(t) + 1; }

std::int32_t ToTwips(HWND w, int pixels) { return win::PixelsToTwips(w, pixels); }
int ToPixels(HWND w, std::int32_t twips) { return win::TwipsToPixels(w, twips); }

HWND Hwnd(WindowHandle w) { return ToHwnd(w); }

// The window's size in a 96-dpi layout.
constexpr int kMainWidth = 440;
constexpr int kMainHeight = 300;

// The controls' Tahoma 9 pt, made for the window's dpi.
win::UniqueFont MainFont(HWND window) {
  // 9 pt is 180 twips; at 96 dpi that is 12 pixels. The height is negative, so it is taken as the
  // character height rather than the cell height.
  return win::UniqueFont(CreateFontA(-win::TwipsToPixels(window, 9 * 20), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_SWISS, "Tahoma"));
}

// The plug-in's own windows other than the main window, by class, with the names the unload
// trace gives them.
const char* FormNameOf(HWND w) {
  // Only the plug-in's own form classes, and "#32770" (the dialog class message boxes use), get a
  // name; a null result means the window is left alone.
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (lstrcmpA(cls, config::kDlgBoxClass) == 0) return "frmDlgBox";
  if (lstrcmpA(cls, config::kAboutClass) == 0) return "frmAbout";
  if (lstrcmpA(cls, config::kSetupClass) == 0) return "frmSetup";
  if (lstrcmpA(cls, "#32770") == 0) return "MessageBox";
  return nullptr;
}

struct OtherWindows {
  HWND main;
  HWND owner;
  std::vector<HWND> found;
};

// The main and owner windows are never collected. Returning TRUE keeps the enumeration going over
// every window of the thread.
BOOL CALLBACK CollectOtherWindow(HWND w, LPARAM param) {
  auto* o = reinterpret_cast<OtherWindows*>(param);
  if (w != o->main && w != o->owner && FormNameOf(w)) o->found.push_back(w);
  return TRUE;
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, ProgramInfo program) : instance_(instance), program_(std::move(program)) {}

// The order matters. Clearing form_ first stops window messages from calling the controller. The
// device notifier goes before the owner window it subclasses, and the main window is destroyed
// before its owner.
MainWindow::~MainWindow() {
  form_ = nullptr;  // nothing reaches the controller from here on
  setup_.reset();
  SysInfo_.reset();  // it subclasses the owner window
  Destroy();
  if (owner_) DestroyWindow(owner_);
}

bool MainWindow::Create() {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance_;
  wc.lpszClassName = kOwnerClass;
  // A class already registered is accepted, so a repeated Create does not fail here.
  if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  // Hidden and top-level: the owner of the main window, and the window the host may adopt.
  owner_ = CreateWindowExA(0, kOwnerClass, program_.ProductName.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           instance_, nullptr);
  if (!owner_) return false;

  // COLOR_BTNFACE + 1 is the Win32 way of naming a system colour as a class brush.
  const win::WindowClass mainClass{kMainClass, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
                                   LoadCursor(nullptr, IDC_ARROW)};
  // WS_EX_TOOLWINDOW keeps the main window off the taskbar.
  if (!Window::Create(mainClass, program_.ProductName.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                      WS_EX_TOOLWINDOW, {CW_USEDEFAULT, CW_USEDEFAULT, kMainWidth, kMainHeight, owner_}))
    return false;
  // The window's dpi is known once it exists.
  SetWindowPos(Handle(), nullptr, 0, 0, Scale(kMainWidth), Scale(kMainHeight),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The controls exist before Layout places them, and both run after the resize to the dpi.
  CreateControls();
  Layout();

  dialogs_ = dialog::CreateDialogService(instance_);
  config::Ui().Instance = instance_;
  config::Ui().Dialogs = dialogs_.get();
  // No message owner yet; SetMessageOwner sets one later.
  config::Ui().MessageOwner = nullptr;
  if (dialogs_) dialogs_->PrepareWindow(Handle());
  // From here on, log lines also appear in the status box.
  config::TheLog().Attach(txtStatus_, dialogs_.get(),
                          {program_.Version.Major, program_.Version.Minor, program_.Version.Revision});
  // A first configuration by product name; LoadSettings configures it again once the OEM name has
  // been read.
  config::TheLanguages().Configure(program_.Folder, program_.ProductName, program_.ProductName);
  sensorListHost_ = config::Win32SensorListHost(Handle());
  return true;
}

void MainWindow::CreateControls() {
  font_ = MainFont(Handle());
  // Only controls with a non-zero tag get one, so the status line and log box are left untagged.
  const auto make = [&](DWORD exStyle, const char* cls, const char* text, DWORD style, std::int32_t tag) {
    HWND c = win::AddChild(Handle(), cls, text, style, 0, exStyle, font_.Get());
    if (c && tag) config::SetTag(c, tag);
    return c;
  };
  // The four buttons must be the first children created: Layout places the first four children in
  // creation order as the button row.
  cmdScan_ = make(0, "BUTTON", "Default", BS_PUSHBUTTON, kCmdScanText);
  make(0, "BUTTON", "IO", BS_PUSHBUTTON, kCmdIOText);
  make(0, "BUTTON", "Pan", BS_PUSHBUTTON, kCmdPanText);
  make(0, "BUTTON", "Ceph", BS_PUSHBUTTON, kCmdCephText);
  // No SS_NOTIFY: a right click on the status line reaches the window and opens the menu.
  lblStatus_ = make(WS_EX_STATICEDGE, "STATIC", "Status", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE, 0);
  txtStatus_ = make(WS_EX_CLIENTEDGE, "EDIT", "", WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0);
  // A limit of 0 lifts the edit control's default text limit, so a long log keeps growing.
  SendMessageA(txtStatus_, EM_SETLIMITTEXT, 0, 0);
}

void MainWindow::Layout() {
  RECT client;
  GetClientRect(Handle(), &client);
  // Example at 96 dpi with a client width of 424: the width is 408 and each button is (408 − 18) /
  // 4 = 97 pixels. The pixels left over by the division stay at the right.
  const int margin = Scale(8), gap = Scale(6), buttonH = Scale(26), lineH = Scale(22);
  const int width = client.right - 2 * margin;
  const int buttonW = (width - 3 * gap) / 4;
  HWND child = GetWindow(Handle(), GW_CHILD);
  for (int i = 0; child && i < 4; ++i, child = GetWindow(child, GW_HWNDNEXT))
    win::Place(child, margin + i * (buttonW + gap), margin, buttonW, buttonH);
  const int lineTop = margin + buttonH + gap;
  win::Place(lblStatus_, margin, lineTop, width, lineH);
  const int boxTop = lineTop + lineH + gap;
  // The log box takes all the height left below the status line.
  win::Place(txtStatus_, margin, boxTop, width, client.bottom - boxTop - margin);
  InvalidateRect(Handle(), nullptr, TRUE);
}

void MainWindow::OnDpiChanged() {
  // The controls are moved onto a font made for the new dpi before the dialog service and the
  // layout are redone.
  win::UseChildrenFont(Handle(), MainFont(Handle()), font_, win::DialogFont());
  if (dialogs_) dialogs_->PrepareWindow(Handle());
  Layout();
}

LRESULT MainWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Covers every message, since OnMessage holds the whole switch.
  try {
    return OnMessage(msg, wParam, lParam);
  } catch (...) {
    // Nothing escapes a window procedure: a failure (memory) is traced and the program goes on.
    qx::WriteTrace("frmMain: error in a window message " + std::to_string(msg));
    return 0;
  }
}

LRESULT MainWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = Handle();
  switch (msg) {
    case WM_TIMER:
      // Only IDs 1 to 4 are passed on, as timers 0 to 3.
      if (form_ && wParam >= 1 && wParam <= 4) form_->OnTimer(static_cast<ControllerTimer>(wParam - 1));
      return 0;
    case WM_CLOSE:
      // Only marks the window: the unload runs from the outermost message loop.
      if (form_) form_->Form_QueryUnload();
      return 0;
    case WM_RBUTTONDOWN: {
      // The casts to short keep negative coordinates, which occur on multi-monitor setups, before
      // they are turned into screen coordinates.
      POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ClientToScreen(hwnd, &p);
      ShowPopupMenu(p);
      return 0;
    }
    case WM_KEYUP:
      // The menu key opens the menu at the lower left of the status line; other keys go to the
      // default handling.
      if (wParam == VK_APPS) {
        RECT r;
        GetWindowRect(lblStatus_, &r);
        ShowPopupMenu({r.left, r.bottom});
        return 0;
      }
      break;
    case WM_CONTEXTMENU: return 0;  // the right button and the menu key are handled above
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == lblStatus_) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The label is drawn red only for StatusLineColour::Red; every other value uses the normal
        // button text colour.
        SetTextColor(dc, statusColour_ == StatusLineColour::Red ? RGB(255, 0, 0) : GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // GetSysColorBrush gives a system brush, which is never freed.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_DESTROY:
      // PostQuitMessage ends the main message loop with exit code 0.
      for (UINT_PTR id = 1; id <= 4; ++id) KillTimer(hwnd, id);
      PostQuitMessage(0);
      return 0;
    default: break;
  }
  return Window::HandleMessage(msg, wParam, lParam);
}

void MainWindow::ShowPopupMenu(POINT screen) {
  // Without a controller there is nothing to act on, so no menu is shown.
  if (!form_) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  // Exit is always enabled; the other items follow the last SetStatusDisplay.
  const bool enabled[] = {display_.StartCapture, display_.AbortCapture, display_.Setup, true};
  for (int i = 0; i < 4; ++i) {
    std::string text = config::GetText(kMenuTextIds[i]);
    if (text.empty()) text = kMenuTexts[i];
    AppendMenuA(menu, MF_STRING | (enabled[i] ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(i + 1), text.c_str());
  }
  // Bringing the window to the foreground first makes the menu close when the user clicks
  // elsewhere.
  SetForegroundWindow(Handle());
  const UINT chosen =
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, Handle(), nullptr);
  // The menu is destroyed before the chosen handler runs, so a handler that unloads finds no menu
  // left.
  DestroyMenu(menu);
  switch (chosen) {
    case kStartCapture: form_->mnuStartScan_Click(); break;
    case kAbortCapture: form_->mnuCancelScan_Click(); break;
    case kSetup: form_->mnuSetup_Click(); break;
    case kExit: form_->mnuExit_Click(); break;
    default: break;
  }
}

// --- Window -------------------------------------------------------------------------------------

WindowHandle MainWindow::MainWindowHandle() { return FromHwnd(Handle()); }
// The owner is the hidden window made in Create, or 0 before the main window exists.
WindowHandle MainWindow::OwnerWindowHandle() { return FromHwnd(Handle() ? GetWindow(Handle(), GW_OWNER) : nullptr); }
// Handle 0 is never a window.
bool MainWindow::IsWindow(WindowHandle window) { return window != 0 && ::IsWindow(Hwnd(window)) != FALSE; }
bool MainWindow::IsMainWindowVisible() { return Handle() && IsWindowVisible(Handle()); }

void MainWindow::ShowMainWindow(bool visible) {
  // SW_SHOWNOACTIVATE shows the window without taking focus from the host.
  if (Handle()) ShowWindow(Handle(), visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void MainWindow::SetMainWindowTopmost(bool topmost) {
  if (Handle())
    SetWindowPos(Handle(), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void MainWindow::SetMainWindowCaption(const std::string& caption) {
  if (Handle()) SetWindowTextA(Handle(), caption.c_str());
}

TwipsPoint MainWindow::ScreenSize() {
  return {ToTwips(Handle(), GetSystemMetrics(SM_CXSCREEN)), ToTwips(Handle(), GetSystemMetrics(SM_CYSCREEN))};
}

TwipsPoint MainWindow::MainWindowSize() {
  RECT r = {};
  if (Handle()) GetWindowRect(Handle(), &r);
  return {ToTwips(Handle(), r.right - r.left), ToTwips(Handle(), r.bottom - r.top)};
}

TwipsPoint MainWindow::MainWindowPosition() {
  RECT r = {};
  if (Handle()) GetWindowRect(Handle(), &r);
  return {ToTwips(Handle(), r.left), ToTwips(Handle(), r.top)};
}

void MainWindow::MoveMainWindow(TwipsPoint topLeft) {
  if (Handle())
    SetWindowPos(Handle(), nullptr, ToPixels(Handle(), topLeft.X), ToPixels(Handle(), topLeft.Y), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

WindowHandle MainWindow::MakeChildOf(WindowHandle window, WindowHandle parent) {
  HWND w = Hwnd(window);
  if (!::IsWindow(w) || !::IsWindow(Hwnd(parent))) return 0;
  // The style is saved only while the window is not yet a child, so repeated calls keep the
  // original top-level style for PutBack.
  const LONG_PTR style = GetWindowLongPtrA(w, GWL_STYLE);
  if (!(style & WS_CHILD)) ownerStyle_ = style;
  // The style becomes exactly WS_CHILD, which clears the caption, border and visibility bits.
  SetWindowLongPtrA(w, GWL_STYLE, WS_CHILD);
  // SetParent returns null both on failure and when there is no previous parent; clearing the
  // error first tells the two apart. A null result with no error is reported as the desktop, so
  // success always returns a non-zero handle.
  SetLastError(0);
  HWND previous = SetParent(w, Hwnd(parent));
  if (!previous) {
    if (GetLastError() != 0) {
      // On failure the saved style is put back and 0 is returned.
      SetWindowLongPtrA(w, GWL_STYLE, ownerStyle_);
      return 0;
    }
    previous = GetDesktopWindow();
  }
  return FromHwnd(previous);
}

void MainWindow::PutBack(WindowHandle window, WindowHandle oldParent) {
  HWND w = Hwnd(window);
  if (!::IsWindow(w)) return;
  HWND parent = Hwnd(oldParent);
  // A desktop or vanished old parent makes the window top-level again.
  SetParent(w, parent == GetDesktopWindow() || !::IsWindow(parent) ? nullptr : parent);
  // The style is restored only if MakeChildOf saved one.
  if (ownerStyle_) SetWindowLongPtrA(w, GWL_STYLE, ownerStyle_);
}

// --- Status display, timers, waits ------------------------------------------------------------

void MainWindow::SetStatusLine(const std::string& text, StatusLineColour colour) {
  // The colour is stored before the repaint is requested, so WM_CTLCOLORSTATIC draws the new text
  // in the new colour.
  statusColour_ = colour;
  if (lblStatus_) {
    SetWindowTextA(lblStatus_, text.c_str());
    InvalidateRect(lblStatus_, nullptr, TRUE);
  }
}

void MainWindow::SetStatusDisplay(const StatusDisplay& display) {
  // Only the scan button reflects the display directly; the other flags are read when the menu
  // opens.
  display_ = display;
  if (cmdScan_) EnableWindow(cmdScan_, display.ScanEnabled);
}

void MainWindow::StartTimer(ControllerTimer timer, std::uint32_t intervalMs) {
  // SetTimer with an ID already running replaces that timer's interval.
  if (Handle()) SetTimer(Handle(), TimerIdOf(timer), intervalMs, nullptr);
}

void MainWindow::StopTimer(ControllerTimer timer) {
  if (Handle()) KillTimer(Handle(), TimerIdOf(timer));
}

void MainWindow::DoEvents() { config::DoEvents(); }

void MainWindow::PumpFor(std::uint32_t ms) {
  // Returns early as soon as any input arrives, and then pumps the messages; the wait is at most
  // `ms`.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
  config::DoEvents();
}

void MainWindow::WaitSeconds(std::int32_t seconds) { config::WaitSeconds(seconds); }

std::uint64_t MainWindow::TickMs() { return GetTickCount64(); }

// --- Messages to the user ---------------------------------------------------------------------

void MainWindow::TimedMessage(const std::string& text, const std::string& caption, std::int32_t style,
                              WindowHandle owner, std::uint32_t displayMs) {
  if (!dialogs_) return;
  // An owner that is not a window shows the message without an owner.
  HWND ownerWindow = IsWindow(owner) ? Hwnd(owner) : nullptr;
  dialogs_->TimedMessage(text, caption, style, ownerWindow, displayMs);
}

void MainWindow::ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                                WindowHandle owner) {
  // Every icon other than Information gets the exclamation icon.
  const UINT flags = MB_OK | (icon == MessageIcon::Information ? MB_ICONINFORMATION : MB_ICONEXCLAMATION);
  MessageBoxA(IsWindow(owner) ? Hwnd(owner) : nullptr, text.c_str(), caption.c_str(), flags);
}

void MainWindow::SetMessageOwner(WindowHandle owner) {
  config::Ui().MessageOwner = IsWindow(owner) ? Hwnd(owner) : nullptr;
}

void MainWindow::UnloadOtherWindows(bool traceDangling) {
  OtherWindows other{Handle(), owner_, {}};
  // All windows are collected first and acted on afterwards, so destroying one does not disturb
  // the enumeration.
  EnumThreadWindows(GetCurrentThreadId(), &CollectOtherWindow, reinterpret_cast<LPARAM>(&other));
  for (HWND w : other.found) {
    // A window may already be gone, destroyed together with one handled earlier.
    if (!::IsWindow(w)) continue;
    const char* name = FormNameOf(w);
    if (traceDangling) qx::WriteTrace(std::string("frmMain_Unload:Dangeling form:") + name);
    // A message box ends its own modal loop when asked to close; our forms go at once.
    if (lstrcmpA(name, "MessageBox") == 0)
      PostMessageA(w, WM_CLOSE, 0, 0);
    else
      DestroyWindow(w);
  }
}

// --- Language, log, settings ------------------------------------------------------------------

void MainWindow::LoadLanguage(const std::string& language, bool translationMode) {
  // The translation mode is set before the load, so the load sees it.
  config::TheLanguages().Table().TranslationMode = translationMode;
  config::TheLanguages().LoadLanguage(language);
}

std::string MainWindow::GetText(std::int32_t id) { return config::GetText(id); }

void MainWindow::TranslateMainWindow() {
  if (Handle()) config::TranslateWindow(Handle());
}

void MainWindow::LogStatus(const std::string& text) { config::LogStatus(text); }
bool MainWindow::DebugLogOpen() { return config::TheLog().IsOpen(); }
void MainWindow::CloseDebugLog() { config::TheLog().Close(); }
void MainWindow::WriteTrace(const std::string& text) { qx::WriteTrace(text); }

std::vector<std::string> MainWindow::LoadSettings() {
  std::vector<std::string> notes = config::LoadSettings(program_.Folder, program_.ProductName);
  // The language module names its help files after the OEM name, known only now.
  config::TheLanguages().Configure(program_.Folder, config::PluginSettings().ProductName,
                                   config::PluginSettings().OEMName);
  return notes;
}

void MainWindow::SaveSettings() { config::SaveSettings(); }

std::unique_ptr<sensor::SensorComponent> MainWindow::CreateSensorComponent(bool simulate) {
  // The host's plug-in comes first: a TWAIN source that holds the sensors is only named here.
  std::string heldBy;
  // The claim is taken once and kept in sensorClaim_. Failing to get it is only traced: the
  // component is still created below.
  if (!sensorClaim_) sensorClaim_ = sensor::SensorClaim::Take(program_.ProductName + " of the imaging program", heldBy);
  if (!sensorClaim_)
    qx::WriteTrace("frmMain: the sensors are also in use by " + (heldBy.empty() ? "another program" : heldBy));
  sensor::SensorComponentOptions options;
  options.Simulate = simulate;
  // An exposure the data folder cannot take (a full or read-only disk, a folder that went away)
  // goes to a folder of the user's own, on the local disk.
  char local[MAX_PATH] = {};
  // The fallback folder is set only when the local application-data folder can be found.
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local)))
    options.FallbackFolder = std::string(local) + "\\" + config::PluginSettings().ModelName + "\\Kept images";
  auto component = sensor::CreateSensorComponent(options);
  if (simulate) {
    // Tests and demonstrations drive the simulated sensors from other processes (exposures,
    // faults, sensors plugged in and pulled out).
    using Listen = std::int32_t(__stdcall*)();
    // GetModuleHandleA finds the simulation library only if it is already loaded; it never loads
    // it.
    HMODULE sim = GetModuleHandleA("TKRUSBSim.dll");
    auto listen = sim ? reinterpret_cast<Listen>(reinterpret_cast<void*>(GetProcAddress(sim, "SIM_Listen"))) : nullptr;
    if (!listen || !listen()) qx::WriteTrace("frmMain: the simulation takes no remote commands");
  }
  return component;
}

std::unique_ptr<enhance::EnhancementLibrary> MainWindow::CreateEnhancer(const std::string& pluginKey) {
  return std::make_unique<enhance::QXEnhanc>(pluginKey);
}

image::CaptureTime MainWindow::Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  // Local time to the second; milliseconds are dropped.
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

std::vector<DataFile> MainWindow::ListDataFiles(const std::string& folder) {
  std::vector<DataFile> files;
  WIN32_FIND_DATAA found;
  win::UniqueFindHandle search(FindFirstFileA((folder + "\\*").c_str(), &found));
  // A folder that cannot be searched, or holds no match, gives an empty list.
  if (!search) return files;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& f) {
    return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  };
  do {
    // Folders, including "." and "..", are skipped.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::uint64_t written = ticks(found.ftLastWriteTime);
    const std::uint64_t current = ticks(now);
    // FILETIME counts 100-ns ticks, so 864,000,000,000 ticks make a day and the age is in days; a
    // file written 36 hours ago is 1.5 days old. A write time in the future gives 0.
    const double age = current > written ? static_cast<double>(current - written) / 864000000000.0 : 0.0;
    files.push_back({folder + "\\" + found.cFileName, age});
  } while (FindNextFileA(search.Get(), &found));
  return files;
}

bool MainWindow::DeleteDataFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // A read-only file has that attribute cleared first, since DeleteFileA fails on read-only files.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return DeleteFileA(path.c_str()) != FALSE;
}

std::vector<std::string> MainWindow::ReadTextLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  // A record that grew beyond reason is read no further than its limit.
  constexpr std::size_t kMostLines = 1000000;
  for (std::string line; lines.size() < kMostLines && std::getline(in, line);) {
    // Strips the carriage return left by CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line no file name can be (the file was changed by someone else) is skipped.
    if (!line.empty() && line.size() < MAX_PATH) lines.push_back(line);
  }
  return lines;
}

bool MainWindow::WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
  // Written aside and then put in place, so a failed write leaves the old record whole.
  const std::string aside = path + ".new";
  {
    std::ofstream out(aside, std::ios::trunc);
    for (const std::string& line : lines) out << line << "\r\n";
    out.flush();
    // On a failed write the ".new" file stays, and the record itself is untouched.
    if (!out) return false;
  }
  // MOVEFILE_REPLACE_EXISTING lets the new file take the old one's place.
  return MoveFileExA(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool MainWindow::AppendTextLine(const std::string& path, const std::string& line) {
  // Append mode creates the file when it does not exist yet.
  std::ofstream out(path, std::ios::app);
  out << line << "\r\n";
  out.flush();
  return static_cast<bool>(out);
}

// --- The setup dialog ------------------------------------------------------------------------

bool MainWindow::LoadSetupDialog() {
  // A second request while a session is open returns false and leaves that session as it is.
  if (setup_) return false;  // one setup at a time
  setup_ = std::make_unique<config::SetupSession>(static_cast<config::SetupHost&>(*this));
  // A session that failed to load is dropped, so the next request can try again.
  if (setup_->Load()) return true;
  setup_.reset();
  return false;
}

SetupDialogOutcome MainWindow::ShowSetupDialog() {
  // Without a loaded session the outcome is the default.
  if (!setup_) return {};
  const config::SetupOutcome outcome = setup_->Show(Handle());
  return {outcome.PressedOK, outcome.VisibleChanged};
}

void MainWindow::UnloadSetupDialog() { setup_.reset(); }

void MainWindow::ShowEnhancementSettingsDialog(enhance::EnhancementLibrary& library, const std::string& title,
                                               WindowHandle owner, bool keepOnTop) {
  enhance::ShowSettingsDialog(library, {title, 0, Hwnd(owner), keepOnTop},
                              config::EnhanceSettingsTexts(config::TheLanguages().Table()));
}

void MainWindow::SetSetupActive(bool active) {
  if (form_) form_->SetSetupActive(active);
}

void MainWindow::EnumerateSensors(config::cDevices& list) {
  if (form_) form_->EnumerateSensorsInto(list);
}

void MainWindow::ImportFromfile(const std::string& path) {
  if (form_) form_->ImportFromfile(path);
}

std::string MainWindow::DesktopFolder() { return config::DesktopFolderFromConn(); }

void MainWindow::ShowEnhancementSettings(HWND owner) {
  if (form_) form_->cmdEnhance_Click(FromHwnd(owner));
}

config::AboutInfo MainWindow::About() {
  // Sensors count as not simulated while no controller is attached.
  return {program_.Folder, program_.Version.Major, program_.Version.Minor, program_.Version.Revision,
          form_ && form_->SensorsSimulated()};
}

// --- Device changes ---------------------------------------------------------------------------

void MainWindow::CreateDeviceNotifier() {
  // At most one notifier is made, and only once the owner window exists, since it is the window
  // the notifier subclasses.
  if (SysInfo_ || !owner_) return;
  SysInfo_ = std::make_unique<CSysInfoDevice>(owner_, static_cast<SysInfoEvents*>(this));
  if (!SysInfo_->Subclassed()) qx::WriteTrace("frmMain: device changes are not reported");
}

void MainWindow::ReleaseDeviceNotifier() { SysInfo_.reset(); }

void MainWindow::DeviceArrival(std::int32_t DevType) {
  // Events are passed on only while both the controller and the notifier exist, together with the
  // device interface name the notifier holds.
  if (form_ && SysInfo_) form_->SysInfo_DeviceArrival(DevType, SysInfo_->GetDeviceInterfaceName());
}

void MainWindow::DeviceRemoveComplete(std::int32_t DevType) {
  if (form_ && SysInfo_) form_->SysInfo_DeviceRemoveComplete(DevType, SysInfo_->GetDeviceInterfaceName());
}

void MainWindow::MakeProgramFolderCurrent() { SetCurrentDirectoryA(program_.Folder.c_str()); }

void MainWindow::ReleaseDialogService() {
  // The shared pointer and the log's reference are cleared before the service is destroyed, so
  // neither is left pointing at a freed service.
  config::Ui().Dialogs = nullptr;
  config::TheLog().Attach(nullptr, nullptr, {});
  dialogs_.reset();
}

// This replaces the process's whole error mode with one flag, which hides the system's crash
// dialog.
void MainWindow::SwitchOffCriticalErrorBoxes() { SetErrorMode(SEM_NOGPFAULTERRORBOX); }

void MainWindow::WakeMessageLoop() {
  // A posted WM_NULL wakes GetMessageA, so the main loop runs again and can carry out a marked
  // unload.
  if (Handle()) PostMessageA(Handle(), WM_NULL, 0, 0);
}

void MainWindow::DestroyMainWindow() {
  // Destroying the main window posts the quit message through WM_DESTROY.
  if (Handle()) DestroyWindow(Handle());
  if (owner_) DestroyWindow(owner_);
  // With owner_ cleared, the destructor does not destroy the owner a second time.
  owner_ = nullptr;
}

}  // namespace qx
