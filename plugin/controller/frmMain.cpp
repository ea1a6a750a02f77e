#include "plugin/controller/frmMain.h"

#include <cctype>

#include "plugin/config/debug_log.h"
#include "plugin/config/frmDlgBox.h"
#include "plugin/config/language_win32.h"
#include "plugin/config/sensor_list_win32.h"
#include "plugin/config/settings_win32.h"
#include "plugin/config/ui_context.h"
#include "plugin/protocol/mdlTrace.h"
#include "plugin/protocol/names.h"
#include "common/win/twips.h"

namespace qx {

namespace {

constexpr const char* kWindowClass = "QRT4400XPluginMain";
constexpr UINT_PTR kTmrAlive = 1;
constexpr int kTwipsLimit = 50000;

// Text IDs of the main window's buttons and status texts.
constexpr std::int32_t kCmdScanText = 1020;
constexpr std::int32_t kCmdIOText = 1030;
constexpr std::int32_t kCmdPanText = 1040;
constexpr std::int32_t kCmdCephText = 1050;
constexpr std::int32_t kNotInitializedText = 2020;
constexpr std::int32_t kIdleText = 2030;

config::PluginSettingsRecord& Settings() { return config::PluginSettings(); }

}  // namespace

frmMain::frmMain(HINSTANCE instance) : instance_(instance) {
  OpenTrace(false);
  program_ = ReadProgramInfo();
}

frmMain::~frmMain() {
  if (hwnd_) DestroyWindow(hwnd_);
  CloseTrace();
}

bool frmMain::Load() {
  // The helper first: every window of the program is prepared by it.
  dialogs_ = dialog::CreateDialogService(instance_);
  config::Ui().Instance = instance_;
  config::Ui().Dialogs = dialogs_.get();
  port_.SetDialogFunction([](const std::string& msg, const std::string& caption, std::int32_t style, bool annoying) {
    config::ShowDlg(msg, caption, style, annoying);
  });

  Settings().Visible = 1;
  Settings().AutoStart = 1;
  config::LoadSettings(program_.Folder, program_.ProductName);

  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &frmMain::WndProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  hwnd_ = CreateWindowExA(0, kWindowClass, Settings().OEMName.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                          CW_USEDEFAULT, 420, 300, nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;
  config::Ui().MessageOwner = hwnd_;
  CreateControls();
  dialogs_->PrepareWindow(hwnd_);
  if (Settings().Left > 0 || Settings().Top > 0) {
    SetWindowPos(hwnd_, nullptr, win::TwipsToPixels(hwnd_, Settings().Left), win::TwipsToPixels(hwnd_, Settings().Top),
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  config::TheLog().Attach(txtStatus_, hwnd_, dialogs_.get(),
                          {program_.Version.Major, program_.Version.Minor, program_.Version.Revision});
  LoadSensorList();

  config::TheLanguages().Configure(program_.Folder, Settings().ProductName, Settings().OEMName);
  config::TheLanguages().LoadLanguage(Settings().Language);
  config::TranslateWindow(hwnd_);
  if (!hwnd_) return true;  // closed while the language loaded

  try {
    Plugin = std::make_unique<clsPlugin>(port_, program_.ExeName, InterfaceMessageId());
    Plugin->SetEvents(this);
    Plugin->Capabilities() = MakeCapabilitiesRecord();
    Plugin->Hook(FromHwnd(hwnd_), true);
  } catch (const XrayIfcError& e) {
    port_.ShowDialog("Error during frmMain.Load(), can't continue\r\nErrno:" + std::to_string(e.Number()) +
                         "\r\nDescription:" + e.what(),
                     Settings().OEMName, 0, false);
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    return true;
  }
  SetTimer(hwnd_, kTmrAlive, aliveIntervalMs_, nullptr);
  StatusChange(Plugin->StatusCode(), Plugin->SetupActive(), Plugin->StatusInfoStr());
  if (Settings().Visible == 1) ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  return true;
}

void frmMain::LoadSensorList() {
  devices_ = config::cDevices();
  try {
    if (!oTenk) {
      sensor::SensorComponentOptions options;
      options.Simulate = Settings().Simulate;
      oTenk = sensor::CreateSensorComponent(options);
    }
    if (!oTenk) {
      config::LogStatus("The sensor access component could not be created");
      return;
    }
    config::Win32SensorListHost host(hwnd_);
    config::EnumerateSensors(devices_, *oTenk, Settings(), host);
  } catch (const std::exception& e) {
    config::LogStatus(std::string("frmMain.LoadSensorList error: ") + e.what());
  }
}

std::vector<SensorDescription> frmMain::SensorDescriptions() const {
  std::vector<SensorDescription> out;
  for (const auto& d : devices_.Members()) out.push_back({std::to_string(d->DeviceID), d->DeviceName, d->SerialNo});
  return out;
}

void frmMain::CreateControls() {
  const auto button = [&](const char* text, int x, std::int32_t tag) {
    HWND b = CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, 8, 90, 24, hwnd_, nullptr,
                             instance_, nullptr);
    config::SetTag(b, tag);
    return b;
  };
  button("Default", 8, kCmdScanText);
  button("IO", 104, kCmdIOText);
  button("Pan", 200, kCmdPanText);
  button("Ceph", 296, kCmdCephText);
  lblStatus_ = CreateWindowExA(0, "STATIC", "Status", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 8, 40, 390, 20,
                               hwnd_, nullptr, instance_, nullptr);
  txtStatus_ = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 8, 64,
                               390, 190, hwnd_, nullptr, instance_, nullptr);
  SendMessageA(txtStatus_, EM_SETLIMITTEXT, 0, 0);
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
    case WM_CLOSE: DestroyWindow(hwnd_); return 0;
    case WM_DESTROY:
      Unload();
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      return 0;
    default: return DefWindowProcA(hwnd_, msg, wParam, lParam);
  }
}

void frmMain::SavePosition() {
  RECT r;
  if (!GetWindowRect(hwnd_, &r)) return;
  const int left = win::PixelsToTwips(hwnd_, r.left);
  const int top = win::PixelsToTwips(hwnd_, r.top);
  // A window parked far outside keeps the position stored before.
  if (left < kTwipsLimit) Settings().Left = left;
  if (top < kTwipsLimit) Settings().Top = top;
}

void frmMain::Unload() {
  KillTimer(hwnd_, kTmrAlive);
  config::LogStatus("Shut down");
  SavePosition();
  config::SaveSettings();
  config::TheLog().Close();
  config::TheLog().Attach(nullptr, nullptr, nullptr, {});
  if (Plugin) {
    if (Plugin->StatusCode() != status::UnInitialized) Plugin->SetStatusCode(status::UnInitialized);
    Plugin->Unhook();
    Plugin.reset();
  }
  devices_ = config::cDevices();
  if (oTenk) {
    oTenk->Advise(nullptr);
    oTenk.reset();
  }
  config::Ui() = config::UiContext{};
  dialogs_.reset();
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
  FillInformationRecord(Plugin->Information(), Settings().OEMName, program_.Version, program_.FullPath());
}

void frmMain::GetCapabilities(std::int32_t) { Plugin->Capabilities() = MakeCapabilitiesRecord(); }

void frmMain::GetSensorCount(std::int32_t) {
  Plugin->SensorCount().cbSize = 8;
  Plugin->SensorCount().Count = devices_.Count();
}

void frmMain::GetsensorInformation(std::int32_t, std::int32_t& SensorNo) {
  FillSensorInformationRecord(Plugin->SensorInformation(), SensorNo, SensorDescriptions(),
                              OemModelName(Settings().OEMName));
}

void frmMain::SetSettingsAsString(std::int32_t, const std::string& text) {
  std::string key = text.substr(0, 3);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string value = text.size() > 4 ? text.substr(4) : std::string();
  if (key == "LAN" || key == "TRA") {
    Settings().Language = value;
    config::TheLanguages().Table().TranslationMode = key == "TRA";
    config::TheLanguages().LoadLanguage(value);
    if (hwnd_ && IsWindowVisible(hwnd_)) config::TranslateWindow(hwnd_);
  }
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
    if (Settings().Visible == 1) {
      Settings().Visible = 0;
      SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    ShowWindow(hwnd_, SW_HIDE);
  }
}

void frmMain::StatusChange(std::int32_t StatCode, bool, const std::string& InfoStr) {
  switch (StatCode) {
    case status::UnInitialized: SetStatusLine(config::GetText(kNotInitializedText)); break;
    case status::Idle: SetStatusLine(config::GetText(kIdleText)); break;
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
