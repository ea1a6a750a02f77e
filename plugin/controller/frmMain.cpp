#include "frmMain.h"

#include "plugin/protocol/mdlTrace.h"
#include "plugin/protocol/names.h"

namespace qx {

namespace {

constexpr const char* kWindowClass = "QRT4400XPluginMain";
constexpr UINT_PTR kTmrAlive = 1;

}  // namespace

frmMain::frmMain(HINSTANCE instance) : instance_(instance) {
  OpenTrace(false);
  program_ = ReadProgramInfo();
  // The OEM name setting arrives with the settings store; until then it is the product name.
  oemName_ = program_.ProductName.empty() ? program_.ExeName : program_.ProductName;
}

frmMain::~frmMain() {
  if (hwnd_) DestroyWindow(hwnd_);
  CloseTrace();
}

bool frmMain::Load() {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &frmMain::WndProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  hwnd_ = CreateWindowExA(0, kWindowClass, oemName_.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                          360, 160, nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;
  CreateControls();

  try {
    Plugin = std::make_unique<clsPlugin>(port_, program_.ExeName, InterfaceMessageId());
    Plugin->SetEvents(this);
    Plugin->Capabilities() = MakeCapabilitiesRecord();
    Plugin->Hook(FromHwnd(hwnd_), true);
  } catch (const XrayIfcError& e) {
    port_.ShowDialog("Error during frmMain.Load(), can't continue\r\nErrno:" + std::to_string(e.Number()) +
                         "\r\nDescription:" + e.what(),
                     oemName_, 0, false);
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    return true;
  }
  SetTimer(hwnd_, kTmrAlive, aliveIntervalMs_, nullptr);
  StatusChange(Plugin->StatusCode(), Plugin->SetupActive(), Plugin->StatusInfoStr());
  return true;
}

void frmMain::CreateControls() {
  lblStatus_ = CreateWindowExA(0, "STATIC", "Status", WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 8, 330, 20, hwnd_,
                               nullptr, instance_, nullptr);
}

void frmMain::SetStatusLine(const std::string& text) {
  if (lblStatus_) SetWindowTextA(lblStatus_, text.c_str());
}

LRESULT CALLBACK frmMain::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  frmMain* self = nullptr;
  if (msg == WM_NCCREATE) {
    self = static_cast<frmMain*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<frmMain*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return self->HandleMessage(msg, wParam, lParam);
}

LRESULT frmMain::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == kTmrAlive) OnAliveTimer();
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      Unload();
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      return 0;
    default:
      return DefWindowProcA(hwnd_, msg, wParam, lParam);
  }
}

void frmMain::Unload() {
  KillTimer(hwnd_, kTmrAlive);
  if (Plugin) {
    if (Plugin->StatusCode() != status::UnInitialized) Plugin->SetStatusCode(status::UnInitialized);
    Plugin->Unhook();
    Plugin.reset();
  }
}

void frmMain::EnumeratePlugins(std::int32_t) {
  aliveIntervalMs_ = 30000;
  SetTimer(hwnd_, kTmrAlive, aliveIntervalMs_, nullptr);
  HostMissCount = 1;
}

void frmMain::InitializePlugin(std::int32_t) {
  // The status stays as it is and the setup-dialog flag is cleared; the host is told of any change.
  Plugin->SetStatus(Plugin->StatusCode(), false);
}

void frmMain::ShutdownPlugin(std::int32_t, std::int32_t&) {
  // The window goes once the dispatcher has told the host; closing it here would end the
  // dispatcher in the middle of its own call.
  Plugin->WmClose(FromHwnd(hwnd_));
}

void frmMain::GetInformation(std::int32_t) {
  FillInformationRecord(Plugin->Information(), oemName_, program_.Version, program_.FullPath());
}

void frmMain::GetCapabilities(std::int32_t) { Plugin->Capabilities() = MakeCapabilitiesRecord(); }

void frmMain::GetSensorCount(std::int32_t) {
  Plugin->SensorCount().cbSize = 8;
  Plugin->SensorCount().Count = static_cast<std::int32_t>(sensors_.size());
}

void frmMain::GetsensorInformation(std::int32_t, std::int32_t& SensorNo) {
  FillSensorInformationRecord(Plugin->SensorInformation(), SensorNo, sensors_, OemModelName(oemName_));
}

void frmMain::StopCapture(std::int32_t, std::int32_t& newStatusCode) {
  // Nothing is armed yet; the dispatcher's default (Idle) stands.
  (void)newStatusCode;
}

void frmMain::WmSysCommand(std::uintptr_t wParam, std::intptr_t, std::intptr_t& result) {
  if ((wParam & 0xFFF0u) != SC_CLOSE) return;
  // A visible, connected plug-in is only hidden when its window is closed.
  if (IsWindowVisible(hwnd_) && Plugin && Plugin->StatusCode() != status::UnInitialized) {
    result = -1;
    ShowWindow(hwnd_, SW_HIDE);
  }
}

void frmMain::StatusChange(std::int32_t StatCode, bool, const std::string& InfoStr) {
  switch (StatCode) {
    case status::UnInitialized: SetStatusLine("Not initialized"); break;
    case status::Idle: SetStatusLine("Idle"); break;
    case status::Busy: SetStatusLine(InfoStr); break;
    default: break;
  }
}

void frmMain::OnAliveTimer() {
  const WindowHandle host = Plugin ? Plugin->QX2hWnd() : 0;
  const bool alive = host != 0 && IsWindow(ToHwnd(host));
  SetStatusLine("QX: (" + std::to_string(host) + ") : " + (alive ? "1" : "0") + " " + std::to_string(HostMissCount));
  if (alive) {
    HostMissCount = 0;
  } else if (HostMissCount < 1) {
    ++HostMissCount;
  } else {
    HostMissCount = 2;
    WriteTrace("frmMain: host window gone, closing");
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
  }
}

}  // namespace qx
