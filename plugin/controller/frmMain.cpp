// frmMain: the controller's lifecycle and the host's events: the start-up, the placement and
// parenting of the window, the host's commands other than capture, the status display, the
// watchdog, the close rules and the unload. Capture is in frmMain_capture.cpp, the image queue
// and delivery in frmMain_delivery.cpp, the sensor list (setup, plug-in and removal) in
// frmMain_devices.cpp.
#include "plugin/controller/frmMain.h"

#include <utility>

#include "plugin/controller/controller_scopes.h"
#include "plugin/controller/handler_error.h"

namespace qx {

namespace {

constexpr std::uint32_t kScClose = 0xF060;
constexpr std::int32_t kTwipsLimit = 50000;
constexpr std::uint32_t kAliveAfterEnumerateMs = 30000;

// Texts the language files provide.
constexpr std::int32_t kNotInitializedText = 2020;
constexpr std::int32_t kIdleText = 2030;

}  // namespace

frmMain::frmMain(ControllerPlatform& platform, HostPort& port, config::PluginSettingsRecord& settings,
                 ControllerProgram program)
    : platform_(platform), port_(port), settings_(settings), program_(std::move(program)) {}

frmMain::~frmMain() { Release(); }

// ---------------------------------------------------------------------------------------------
// Start-up and placement

bool frmMain::Load() {
  CaptureEnabled_ = true;
  settings_.AutoStart = 1;
  settings_.Visible = 1;
  for (const std::string& note : platform_.LoadSettings()) {
    platform_.LogStatus(note);
    platform_.WriteTrace("frmMain: " + note);
  }
  // The sensor component comes after the settings: they say whether the sensors are simulated.
  try {
    oTenk_ = platform_.CreateSensorComponent(settings_.Simulate);
  } catch (...) {
    oTenk_.reset();
  }
  if (oTenk_)
    oTenk_->Advise(this);
  else
    platform_.LogStatus("The sensor access component could not be created");
  RebuildSensorList();
  platform_.LoadLanguage(settings_.Language, false);
  platform_.TranslateMainWindow();
  platform_.MakeProgramFolderCurrent();
  platform_.CreateDeviceNotifier();
  platform_.SetMainWindowCaption(SensorsSimulated() ? sensor::MarkedSimulated(settings_.OEMName) : settings_.OEMName);

  try {
    Plugin_ = std::make_unique<clsPlugin>(port_, program_.ExeTitle, program_.RegisteredMessage);
    Plugin_->SetEvents(this);
    FillCapabilities();
    Plugin_->Hook(platform_.MainWindowHandle(), true);
    queue_.Clear();
    Place();
    Plugin_StatusChange(Plugin_->StatusCode(), Plugin_->SetupActive(), Plugin_->StatusInfoStr());
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    ShowDialog("Error during frmMain.Load(), can't continue\r\nErrno:" + std::to_string(e.Number) +
                   "\r\nDescription:" + e.Text,
               settings_.OEMName);
    RequestClose(true);
    return true;
  }
  Enable(tmrAlive_);
  loaded_ = true;
  return true;
}

void frmMain::Place() {
  platform_.ShowMainWindow(settings_.Visible == 1);
  const TwipsPoint screen = platform_.ScreenSize();
  const TwipsPoint size = platform_.MainWindowSize();
  if (settings_.Left < 0 || settings_.Left > screen.X) settings_.Left = (screen.X - size.X) / 2;
  if (settings_.Top < 0 || settings_.Top > screen.Y) settings_.Top = (screen.Y - size.Y) / 2;
  platform_.MoveMainWindow({settings_.Left, settings_.Top});
  if (settings_.Visible == 1) platform_.SetMainWindowTopmost(true);
}

void frmMain::FillCapabilities() {
  if (Plugin_) Plugin_->Capabilities() = MakeCapabilitiesRecord();
}

// ---------------------------------------------------------------------------------------------
// Host events

void frmMain::Plugin_EnumeratePlugins(std::int32_t) {
  SetInterval(tmrAlive_, kAliveAfterEnumerateMs);
  Enable(tmrAlive_);
  HostMissCount_ = 1;
}

void frmMain::Plugin_InitializePlugin(std::int32_t) {
  // The status stays as it is; the host is told.
  Plugin_->SetStatus(Plugin_->StatusCode(), false);
  if (settings_.Visible == 0 && Plugin_->QX2hWnd() != 0) {
    if (HostWindow_ == 0) HostWindow_ = Plugin_->QX2hWnd();
    ReparentUnderHost();
  }
  MessageOwner_ = Plugin_->QX2hWnd();
  platform_.SetMessageOwner(MessageOwner_);
}

void frmMain::ReparentUnderHost() {
  if (HostWindow_ == 0 || !platform_.IsWindow(HostWindow_)) return;
  if (OwnerWindow_ == 0) OwnerWindow_ = platform_.OwnerWindowHandle();
  if (OwnerWindow_ == 0) return;
  if (OldParent_ != 0) platform_.PutBack(OwnerWindow_, OldParent_);
  if (OldParent_ != HostWindow_) {
    const WindowHandle previous = platform_.MakeChildOf(OwnerWindow_, HostWindow_);
    if (previous != 0) OldParent_ = previous;
  }
}

void frmMain::PutOwnerBack() {
  if (OldParent_ == 0) return;
  platform_.PutBack(OwnerWindow_, OldParent_);
  OldParent_ = 0;
}

void frmMain::Plugin_ShutdownPlugin(std::int32_t, std::int32_t&) {
  ClosingHardware_ = true;
  CaptureWanted_ = false;
  CancelPendingActivation();
  if (SensorOpen_ || SensorStillArmed()) {
    doStopCapture();
    if (Plugin_) Plugin_->SetActiveSecondsLeft(-1);
    CloseHardware();
  }
  PutOwnerBack();
  // The host's shutdown must not be lost: while an activation or the setup runs it waits, as a
  // close during a stop does, instead of being refused.
  RequestClose(false, true);
}

void frmMain::CloseHardware() {
  platform_.LogStatus("Closing hardware.");
  SensorOpen_ = false;
  ClosingHardware_ = false;
}

void frmMain::Plugin_GetInformation(std::int32_t) {
  FillInformationRecord(Plugin_->Information(), settings_.OEMName, program_.Version, program_.FullPath);
}

void frmMain::Plugin_GetCapabilities(std::int32_t) {
  FillCapabilities();
  ArmSingleSensor(0, false);
}

void frmMain::Plugin_GetSensorCount(std::int32_t) {
  Plugin_->SensorCount().cbSize = 8;
  Plugin_->SensorCount().Count = devices_.Count();
}

void frmMain::Plugin_GetSensorInformation(std::int32_t, std::int32_t& SensorNo) { FillSensorInformation(SensorNo); }

void frmMain::FillSensorInformation(std::int32_t sensorNo) {
  std::vector<SensorDescription> sensors;
  for (const auto& d : devices_.Members()) sensors.push_back({std::to_string(d->DeviceID), d->DeviceName, d->SerialNo});
  FillSensorInformationRecord(Plugin_->SensorInformation(), sensorNo, sensors, OemModelName(settings_.OEMName),
                              SensorsSimulated());
}

void frmMain::Plugin_ActivateSetup(std::int32_t) { SetupSequence(); }

void frmMain::Plugin_SetSettingsAsString(std::int32_t, const std::string& Settings) {
  const std::string key = Upper(Settings.substr(0, 3));
  const std::string value = Settings.size() > 4 ? Settings.substr(4) : std::string();
  if (key == "CAE") {
    CaptureEnabled_ = true;
    CaptureWanted_ = true;
    ArmSingleSensor(0, false);
  } else if (key == "CAD") {
    CaptureEnabled_ = false;
    StopCaptureByRequest();
  } else if (key == "LAN" || key == "TRA") {
    settings_.Language = value;
    platform_.LoadLanguage(value, key == "TRA");
    if (platform_.IsMainWindowVisible()) platform_.TranslateMainWindow();
  } else if (key == "PHW") {
    // A window handle in decimal; one that is no window is ignored, so the host's own window
    // (from InitializePlugin) can still be adopted later.
    const auto window = static_cast<WindowHandle>(config::NumericValue(value));
    if (window != 0 && platform_.IsWindow(window)) {
      HostWindow_ = window;
      ReparentUnderHost();
    } else {
      platform_.WriteTrace("frmMain: PHW names no window: " + value);
    }
  }
}

void frmMain::Plugin_WmSysCommand(std::uintptr_t wParam, std::intptr_t, std::intptr_t& result) {
  if ((wParam & 0xFFF0u) != kScClose) return;
  if (ActivationBusy_) {
    result = -1;  // the close is swallowed
    return;
  }
  if (platform_.IsMainWindowVisible() && Plugin_ && Plugin_->StatusCode() != status::UnInitialized) {
    // A visible, connected plug-in is only hidden.
    result = -1;
    if (settings_.Visible == 1) {
      settings_.Visible = 0;
      platform_.SetMainWindowTopmost(false);
    }
    platform_.ShowMainWindow(false);
    return;
  }
  result = 0;  // the close proceeds
  doStopCapture();
}

void frmMain::Plugin_StatusChange(std::int32_t StatCode, bool, const std::string& InfoStr) {
  StatusDisplay& d = statusDisplay_;
  switch (StatCode) {
    case status::UnInitialized:
      d.ScanEnabled = false;
      d.StartCapture = false;
      d.Setup = true;
      d.AbortCapture = false;
      ShowStatusLine(platform_.GetText(kNotInitializedText), StatusLineColour::Red);
      break;
    case status::Idle:
      d.ScanEnabled = true;
      d.StartCapture = true;
      d.Setup = true;
      d.AbortCapture = false;
      ShowStatusLine(platform_.GetText(kIdleText), StatusLineColour::ButtonText);
      break;
    case status::Busy:
      d.StartCapture = false;
      d.Setup = false;
      d.AbortCapture = false;
      ShowStatusLine(InfoStr, StatusLineColour::ButtonText);
      break;
    case status::Active:
      d.StartCapture = false;
      d.Setup = true;
      d.AbortCapture = true;
      break;
    default:
      d.StartCapture = false;
      d.Setup = false;
      d.AbortCapture = false;
      break;
  }
  platform_.SetStatusDisplay(d);
}

void frmMain::ShowStatusLine(const std::string& text, StatusLineColour colour) {
  platform_.SetStatusLine(SensorsSimulated() ? sensor::MarkedSimulated(text) : text, colour);
}

// ---------------------------------------------------------------------------------------------
// Timers, menu and setup

void frmMain::OnTimer(ControllerTimer timer) {
  FormTimer& t = TimerOf(timer);
  if (!t.Enabled || released_) return;  // a tick that was already on its way
  // Each handler reports its own errors; this catches what escapes them (memory).
  Guarded("frmMain.Timer", ErrorReport::Trace, [&] {
    switch (timer) {
      case ControllerTimer::tmrAlive: tmrAlive_Timer(); break;
      case ControllerTimer::tmrGetStatus: tmrGetStatus_Timer(); break;
      case ControllerTimer::pollTimer: pollTimer_Timer(); break;
      case ControllerTimer::tmrReInit: tmrReInit_Timer(); break;
    }
  });
}

void frmMain::tmrAlive_Timer() {
  const WindowHandle host = Plugin_ ? Plugin_->QX2hWnd() : 0;
  const bool alive = host != 0 && platform_.IsWindow(host);
  ShowStatusLine("QX: (" + std::to_string(host) + ") : " + (alive ? "1" : "0") + " " + std::to_string(HostMissCount_),
                 StatusLineColour::ButtonText);
  if (alive) {
    HostMissCount_ = 0;
  } else if (HostMissCount_ < 1) {
    ++HostMissCount_;
  } else {
    HostMissCount_ = 2;
    platform_.WriteTrace("frmMain: host window gone, closing");
    Disable(tmrGetStatus_);
    platform_.UnloadOtherWindows(false);
    StopRunning_ = false;
    RequestClose(true);
  }
}

void frmMain::mnuSetup_Click() { SetupSequence(); }

void frmMain::mnuExit_Click() {
  if (Plugin_) Plugin_->WmClose(platform_.MainWindowHandle());
}

// ---------------------------------------------------------------------------------------------
// Closing

void frmMain::Form_QueryUnload() { RequestClose(false); }

void frmMain::RequestClose(bool forced, bool waitWhileBusy) {
  const bool busy = ActivationBusy_ && !waitWhileBusy;
  const bool wait = StopRunning_ || (ActivationBusy_ && waitWhileBusy);
  const CloseAnswer answer = gate_.Request(busy, wait, forced);
  if (answer == CloseAnswer::Marked && !gate_.Unloading()) {
    // The unload waits for every handler to return. A handler that waits for the user (a
    // message box, a message dialog) would hold it for ever: those windows go now, their
    // handlers go on and end, and the outermost loop is woken to carry the unload out.
    platform_.UnloadOtherWindows(true);
    platform_.WakeMessageLoop();
  }
  if (answer == CloseAnswer::Deferred) {
    // Asked again when the stop has ended.
    Disable(tmrGetStatus_);
    SetInterval(tmrGetStatus_, kDeferredActionMs);
    tmrGetStatus_.Tag = kCloseTag;
    Enable(tmrGetStatus_);
  }
}

bool frmMain::UnloadIfMarked() {
  if (!gate_.BeginUnload()) return false;
  Unload();
  return true;
}

void frmMain::UnloadAfterLoop() {
  if (!loaded_ || released_ || gate_.Unloading()) return;
  // The windows went without an unload (the host's window, which ours were inside, was
  // destroyed): the sensor is let go and the settings are saved all the same.
  platform_.WriteTrace("frmMain: the windows were destroyed without an unload");
  RequestClose(true);
  UnloadIfMarked();
}

void frmMain::Unload() {
  Guarded("frmMain.Unload", ErrorReport::Trace, [&] {
    Disable(tmrGetStatus_);
    Disable(tmrAlive_);
    Disable(tmrReInit_);
    // No device events during the unload; the notifier lets go of the owner window before
    // that window goes.
    platform_.ReleaseDeviceNotifier();
    PutOwnerBack();
    if (SensorOpen_ || SensorStillArmed()) {
      if (Plugin_) Plugin_->SetActiveSecondsLeft(-1);
      ClosingHardware_ = true;
      doStopCapture();
      CloseHardware();
    }
    Disable(pollTimer_);
    // Exposures still waiting (one read out during the stop above included) go to a host that
    // is still there; the others keep their raw files and are named.
    DeliverWaitingImages();
    if (Plugin_ && Plugin_->StatusCode() != status::UnInitialized) SetStatusCode(status::UnInitialized);
    queue_.Clear();
    DeleteOldFiles();
    if (platform_.DebugLogOpen()) {
      platform_.LogStatus("Shut down");
      platform_.CloseDebugLog();
    }
    if (Plugin_) Plugin_->Unhook();
    const TwipsPoint position = platform_.MainWindowPosition();
    // A window parked far outside keeps the position stored before.
    if (position.X < kTwipsLimit) settings_.Left = position.X;
    if (position.Y < kTwipsLimit) settings_.Top = position.Y;
    platform_.SaveSettings();
    if (settings_.Visible == 1) platform_.SetMainWindowTopmost(false);
    platform_.UnloadOtherWindows(true);
    if (oTenk_) oTenk_->ResetDevices();
    platform_.SwitchOffCriticalErrorBoxes();
  });
  platform_.DestroyMainWindow();
}

void frmMain::Release() {
  if (released_) return;
  released_ = true;
  if (Plugin_) {
    Plugin_->SetEvents(nullptr);
    Plugin_.reset();
  }
  platform_.ReleaseDialogService();
  devices_ = config::cDevices();
  if (oTenk_) {
    oTenk_->Advise(nullptr);
    oTenk_.reset();
  }
}

// ---------------------------------------------------------------------------------------------
// Helpers

void frmMain::ExStatusCode(std::int32_t code, const std::string& text) {
  if (Plugin_) Plugin_->ExStatusCode(code, text);
}

void frmMain::SetStatusCode(std::int32_t code) {
  if (Plugin_) Plugin_->SetStatusCode(code);
}

void frmMain::ShowDialog(const std::string& msg, const std::string& caption, std::int32_t style, bool annoying) {
  if (Plugin_)
    Plugin_->ShowDialog(msg, caption, style, annoying);
  else
    platform_.ShowMessageBox(msg, caption, MessageIcon::Exclamation, MessageOwner_);
}

void frmMain::ReportHandlerError(const char* procedure, ErrorReport report) noexcept {
  try {
    const HandlerError e = CurrentHandlerError();
    const std::string text = std::string(procedure) + " error: " + std::to_string(e.Number) + "\r\n" + e.Text;
    switch (report) {
      case ErrorReport::MessageBox:
        platform_.ShowMessageBox(text, settings_.ProductName, MessageIcon::Exclamation, MessageOwner_);
        break;
      case ErrorReport::Dialog: ShowDialog(text, settings_.OEMName); break;
      case ErrorReport::Trace: platform_.WriteTrace("frmMain: " + text); break;
    }
  } catch (...) {
    // Reporting failed too (memory): nothing more can be said.
  }
}

frmMain::FormTimer& frmMain::TimerOf(ControllerTimer timer) {
  switch (timer) {
    case ControllerTimer::tmrAlive: return tmrAlive_;
    case ControllerTimer::tmrGetStatus: return tmrGetStatus_;
    case ControllerTimer::pollTimer: return pollTimer_;
    case ControllerTimer::tmrReInit: break;
  }
  return tmrReInit_;
}

const frmMain::FormTimer& frmMain::TimerOf(ControllerTimer timer) const {
  return const_cast<frmMain*>(this)->TimerOf(timer);
}

void frmMain::Enable(FormTimer& t) {
  t.Enabled = true;
  platform_.StartTimer(t.Id, t.Interval);
}

void frmMain::Disable(FormTimer& t) {
  t.Enabled = false;
  platform_.StopTimer(t.Id);
}

void frmMain::SetInterval(FormTimer& t, std::uint32_t ms) {
  t.Interval = ms;
  if (t.Enabled) platform_.StartTimer(t.Id, ms);
}

}  // namespace qx