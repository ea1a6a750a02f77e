#include "plugin/controller/frmMain.h"

#include <cctype>
#include <utility>

#include "outside/image/raw_name.h"
#include "outside/image/region.h"
#include "plugin/controller/device_broadcast.h"
#include "plugin/controller/handler_error.h"
#include "plugin/controller/image_hand_over.h"

namespace qx {

namespace {

constexpr std::uint32_t kScClose = 0xF060;
constexpr std::int32_t kTwipsLimit = 50000;
constexpr std::uint32_t kAliveAfterEnumerateMs = 30000;
constexpr std::uint32_t kActivationRetryMs = 250;
constexpr std::uint32_t kPendingActivationMs = 1000;
// A sensor that never reports idle after being disarmed is given up on after this long (and
// sooner while the hardware is being closed).
constexpr std::uint64_t kStopWaitMs = 10000;
constexpr std::uint64_t kStopWaitClosingMs = 5000;

// Texts the language files provide.
constexpr std::int32_t kNotInitializedText = 2020;
constexpr std::int32_t kIdleText = 2030;
constexpr std::int32_t kUnexpectedErrorText = 2200;

const char* const kNoSensors = "No sensors attached!";

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Clears a flag when the scope ends, whichever way it ends.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

// Unloads the setup dialog (which ends the setup) however the setup sequence leaves.
class SetupDialogScope {
 public:
  explicit SetupDialogScope(ControllerPlatform& platform) : platform_(platform) {}
  ~SetupDialogScope() { platform_.UnloadSetupDialog(); }
  SetupDialogScope(const SetupDialogScope&) = delete;
  SetupDialogScope& operator=(const SetupDialogScope&) = delete;

 private:
  ControllerPlatform& platform_;
};

// Makes `library` the enhancement object whose events the controller handles, for one use; the
// one before (a settings dialog open while an image is finished) comes back afterwards.
class EnhancerInUse {
 public:
  EnhancerInUse(enhance::Enhancer*& slot, enhance::Enhancer& library, enhance::QXEnhancEvents* events)
      : slot_(slot), previous_(slot), library_(library) {
    slot_ = &library_;
    library_.Advise(events);
  }
  ~EnhancerInUse() {
    library_.Advise(nullptr);
    slot_ = previous_;
  }
  EnhancerInUse(const EnhancerInUse&) = delete;
  EnhancerInUse& operator=(const EnhancerInUse&) = delete;

 private:
  enhance::Enhancer*& slot_;
  enhance::Enhancer* previous_;
  enhance::Enhancer& library_;
};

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
  platform_.SetMainWindowCaption(settings_.OEMName);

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

void frmMain::RebuildSensorList() {
  // Built aside and then put in place: handlers that run during the enumeration's waits still
  // see the previous list.
  config::cDevices fresh;
  try {
    if (oTenk_) config::EnumerateSensors(fresh, *oTenk_, settings_, platform_.SensorListHost());
  } catch (...) {
    platform_.LogStatus("Sensor enumeration failed: " + CurrentHandlerError().Text);
  }
  devices_ = std::move(fresh);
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
  if (SensorOpen_) {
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
  if (CaptureEnabled_) ArmSingleSensor();
}

void frmMain::ArmSingleSensor() {
  if (devices_.Count() != 1 || !oTenk_ || oTenk_->IsActive(-1)) return;
  std::int32_t sensorNo = 1;
  doActivateCapture(sensorNo);
}

void frmMain::Plugin_GetSensorCount(std::int32_t) {
  Plugin_->SensorCount().cbSize = 8;
  Plugin_->SensorCount().Count = devices_.Count();
}

void frmMain::Plugin_GetSensorInformation(std::int32_t, std::int32_t& SensorNo) { FillSensorInformation(SensorNo); }

void frmMain::FillSensorInformation(std::int32_t sensorNo) {
  std::vector<SensorDescription> sensors;
  for (const auto& d : devices_.Members()) sensors.push_back({std::to_string(d->DeviceID), d->DeviceName, d->SerialNo});
  FillSensorInformationRecord(Plugin_->SensorInformation(), sensorNo, sensors, OemModelName(settings_.OEMName));
}

void frmMain::Plugin_ActivateSetup(std::int32_t) { SetupSequence(); }

void frmMain::Plugin_SetSettingsAsString(std::int32_t, const std::string& Settings) {
  const std::string key = Upper(Settings.substr(0, 3));
  const std::string value = Settings.size() > 4 ? Settings.substr(4) : std::string();
  if (key == "CAE") {
    CaptureEnabled_ = true;
    ArmSingleSensor();
  } else if (key == "CAD") {
    CaptureEnabled_ = false;
    doStopCapture();
  } else if (key == "LAN" || key == "TRA") {
    settings_.Language = value;
    platform_.LoadLanguage(value, key == "TRA");
    if (platform_.IsMainWindowVisible()) platform_.TranslateMainWindow();
  } else if (key == "PHW") {
    // A window handle in decimal; one that is no window is ignored.
    HostWindow_ = static_cast<WindowHandle>(config::NumericValue(value));
    if (HostWindow_ != 0) ReparentUnderHost();
  }
}

void frmMain::Plugin_ImageStored(std::int32_t, std::int32_t ImageID) {
  // The next tick removes the confirmed entry.
  if (queue_.MarkStored(ImageID) && !Closing()) Enable(pollTimer_);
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
      platform_.SetStatusLine(platform_.GetText(kNotInitializedText), StatusLineColour::Red);
      break;
    case status::Idle:
      d.ScanEnabled = true;
      d.StartCapture = true;
      d.Setup = true;
      d.AbortCapture = false;
      platform_.SetStatusLine(platform_.GetText(kIdleText), StatusLineColour::ButtonText);
      break;
    case status::Busy:
      d.StartCapture = false;
      d.Setup = false;
      d.AbortCapture = false;
      platform_.SetStatusLine(InfoStr, StatusLineColour::ButtonText);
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

// ---------------------------------------------------------------------------------------------
// Capture

void frmMain::Plugin_ActivateCapture(std::int32_t, std::int32_t SensorNo, std::int32_t& newStatusCode) {
  if (Closing()) {
    newStatusCode = DontChangeStatusCode;
    return;
  }
  if (!oTenk_ || oTenk_->DeviceCount() < 1) {
    // Nothing can be armed: the host keeps seeing "no sensors", never "Active".
    ExStatusCode(status::UnInitialized, kNoSensors);
    newStatusCode = DontChangeStatusCode;
    platform_.ShowMessageBox(kNoSensors, settings_.ProductName, MessageIcon::Information, MessageOwner_);
    return;
  }
  if (tmrGetStatus_.Tag == kCloseTag || tmrGetStatus_.Enabled) {
    // A deferred action is pending and runs when its timer fires; the status it will set is
    // the one the host should see.
    newStatusCode = DontChangeStatusCode;
    return;
  }
  doActivateCapture(SensorNo);
  if (Plugin_) newStatusCode = DontChangeStatusCode;
}

void frmMain::Plugin_StopCapture(std::int32_t, std::int32_t& newStatusCode) {
  newStatusCode = DontChangeStatusCode;
  doStopCapture();
}

bool frmMain::doActivateCapture(std::int32_t& SensorNo) {
  if (ActivationBusy_) return true;
  // A close deferred until a stop ends waits in tmrGetStatus's tag: no caller (a delivered
  // image, the re-initialisation, "CAE") may arm the sensor over it or replace the tag.
  if (Closing() || tmrGetStatus_.Tag == kCloseTag) return false;
  try {
    if (!CaptureEnabled_) {
      platform_.TimedMessage("Capture is not enabled!", settings_.ProductName, 1, MessageOwner_, 10000);
      return false;
    }
    if (ClosingHardware_) return false;
    if (StopRunning_) {
      ExStatusCode(status::Busy, "Reactivating");
      ScheduleActivation(SensorNo);
      return false;
    }
    if (!oTenk_) return false;
    if (oTenk_->IsActive(-1)) {
      ExStatusCode(status::Busy, "Reactivating");
      doStopCapture();
      ScheduleActivation(SensorNo);
      return false;
    }
    if (oTenk_->IsBusy(-1)) {
      ExStatusCode(status::Busy, "Reactivating");
      ScheduleActivation(SensorNo);
      return false;
    }
    if (!tmrGetStatus_.Tag.empty() && tmrGetStatus_.Tag[0] == 'A') {
      // A scheduled activation is pending: it runs a second later, for the last sensor.
      tmrGetStatus_.Tag.clear();
      Disable(tmrGetStatus_);
      SetInterval(tmrGetStatus_, kPendingActivationMs);
      Enable(tmrGetStatus_);
      return false;
    }
    tmrGetStatus_.Tag.clear();
    if (!Plugin_ || !Plugin_->Initialized()) {
      ShowDialog("Fatal error: Plugin not initialized.\r\nIn: doActivateCapture.", settings_.OEMName, 0, true);
      return false;
    }
    ActivationBusy_ = true;
    ExStatusCode(status::Busy, "Starting " + settings_.OEMName);
    if (devices_.Count() == 0) {
      SensorOpen_ = false;
      SetStatusCode(status::UnInitialized);
    } else {
      SensorOpen_ = true;
      SetStatusCode(status::Busy);
      ExStatusCode(status::Busy, "Ready for exposure!");
      leadIMG_.Clear();  // the preview image
      platform_.LogStatus("Activating " + settings_.OEMName + " Plugin");
      Enable(pollTimer_);
      if (SensorNo == 0) SensorNo = 1;
      oTenk_->Activate(SensorNo - 1);
    }
    ActivationBusy_ = false;
    return false;
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    ActivationBusy_ = false;
    SetStatusCode(status::Idle);
    ShowDialog(platform_.GetText(kUnexpectedErrorText) + " " + std::to_string(e.Number) + "\r\n" + e.Text,
               settings_.OEMName);
    return false;
  }
}

void frmMain::ScheduleActivation(std::int32_t sensorNo) {
  Disable(tmrGetStatus_);
  SetInterval(tmrGetStatus_, kActivationRetryMs);
  tmrGetStatus_.Tag = "A;" + std::to_string(sensorNo);
  Enable(tmrGetStatus_);
}

void frmMain::doStopCapture() {
  if (StopRunning_ || !SensorOpen_) return;
  {
    // However the stop ends, its mark and the open sensor are cleared: a close waiting for it
    // must not wait for ever.
    FlagScope stopping(StopRunning_);
    struct SensorClosed {
      bool& open;
      ~SensorClosed() { open = false; }
    } sensorClosed{SensorOpen_};
    try {
      Disable(pollTimer_);
      ActivationBusy_ = false;
      ExStatusCode(status::Busy, "Deactivating");
      SensorOpen_ = false;
      if (oTenk_) oTenk_->Deactivate(-1);
      const std::uint64_t start = platform_.TickMs();
      while (oTenk_ && oTenk_->IsBusy(-1)) {
        platform_.PumpFor(50);
        const std::uint64_t elapsed = platform_.TickMs() - start;
        if (ClosingHardware_ && elapsed > kStopWaitClosingMs) break;
        if (elapsed > kStopWaitMs) break;
      }
      ExStatusCode(status::Busy, "Deactivating");
      platform_.WaitSeconds((oTenk_ ? oTenk_->DeviceCount() : 0) + 3);
    } catch (...) {
      const HandlerError e = CurrentHandlerError();
      platform_.ShowMessageBox("doStopCapture error: " + std::to_string(e.Number) + "\r\n" + e.Text,
                               settings_.ProductName, MessageIcon::Exclamation, MessageOwner_);
    }
  }
}

void frmMain::tmrGetStatus_Timer() {
  Disable(tmrGetStatus_);
  const std::string tag = tmrGetStatus_.Tag;
  try {
    if (tag == kCloseTag) {
      if (StopRunning_ || ActivationBusy_) {
        Enable(tmrGetStatus_);  // asked again one interval later
      } else {
        tmrGetStatus_.Tag.clear();
        RequestClose(true);
      }
      return;
    }
    // The tick takes the deferred action: an activation that must wait again schedules itself
    // anew, so the sensor is armed within one interval after a stop has ended.
    tmrGetStatus_.Tag.clear();
    ExStatusCode(status::Busy, "Activating");
    if (tag == "A;0" || tag == "A;1" || tag == "A;2" || tag == "A;3") LastSensorNo_ = tag[2] - '0';
    doActivateCapture(LastSensorNo_);
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    ShowDialog("tmrGetStatus.Timer error: " + std::to_string(e.Number) + "\r\n" + e.Text, settings_.OEMName);
  }
}

void frmMain::DeviceEvent(std::int32_t devId, const std::string& sLog) {
  try {
    sensorReports_.push_back({false, devId, sLog});
    HandleSensorReports();
  } catch (...) {
    // Where the sensor component calls in: nothing escapes (each handler reports its own).
    platform_.WriteTrace("frmMain: sensor report error: " + CurrentHandlerError().Text);
  }
}

void frmMain::DeviceImage(std::int32_t devId, const std::string& sPath) {
  try {
    sensorReports_.push_back({true, devId, sPath});
    HandleSensorReports();
  } catch (...) {
    platform_.WriteTrace("frmMain: sensor report error: " + CurrentHandlerError().Text);
  }
}

void frmMain::HandleSensorReports() {
  // A report that arrives while an earlier one is being handled (its handler waits and lets
  // messages through) waits its turn: reports are handled in the order they happened.
  if (handlingSensorReport_) return;
  FlagScope handling(handlingSensorReport_);
  while (!sensorReports_.empty()) {
    const SensorReport r = sensorReports_.front();
    sensorReports_.pop_front();
    if (r.Image)
      oTenk_DeviceImage(r.DevID, r.Text);
    else
      oTenk_DeviceEvent(r.DevID, r.Text);
  }
}

void frmMain::oTenk_DeviceEvent(std::int32_t DevID, const std::string& sLog) {
  try {
    platform_.LogStatus("DeviceEvent: " + std::to_string(DevID) + " " + sLog);
    if (!Plugin_) return;
    if (sLog == sensor::kActivated || sLog == sensor::kAlreadyActive)
      SetStatusCode(status::Active);
    else if (sLog == sensor::kDeactivated || sLog == sensor::kNotActive)
      SetStatusCode(status::Idle);
    else if (sLog == sensor::kImageDetected)
      SetStatusCode(status::Busy);
    if (sLog.compare(0, 19, "Cancelled with code") == 0) SetStatusCode(status::Idle);
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    platform_.ShowMessageBox("frmMain.oTenk_DeviceEvent error: " + std::to_string(e.Number) + "\r\n" + e.Text,
                             settings_.ProductName, MessageIcon::Exclamation, MessageOwner_);
  }
}

// ---------------------------------------------------------------------------------------------
// The image queue

void frmMain::QueueImage(std::int32_t devId, std::int32_t sensorNo, const std::string& sPath) {
  auto image = std::make_shared<cImg>();
  image->sPath = sPath;
  image->DeviceID = devId;
  image->SensorNo = sensorNo;
  image->ImageID = imageCounter_++;
  image->State = kImageWaiting;
  queue_.Add(image);
}

void frmMain::oTenk_DeviceImage(std::int32_t DevID, const std::string& sPath) {
  if (!Plugin_ || released_) return;
  try {
    ExStatusCode(status::Busy, "Image captured");
    platform_.LogStatus("Image received: " + sPath);
    QueueImage(DevID, DevID + 1, sPath);
    platform_.LogStatus("Images in queue: " + std::to_string(queue_.Count()));
    Enable(pollTimer_);
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    platform_.ShowMessageBox("frmMain.oTenk_DeviceImage error: " + std::to_string(e.Number) + "\r\n" + e.Text,
                             settings_.ProductName, MessageIcon::Exclamation, MessageOwner_);
  }
}

void frmMain::ImportFromfile(const std::string& sPath) {
  if (!Plugin_ || released_) return;
  try {
    ExStatusCode(status::Busy, "Image captured");
    QueueImage(0, 0, sPath);
    Enable(pollTimer_);
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    platform_.ShowMessageBox("frmMain.ImportFromFile error: " + std::to_string(e.Number) + "\r\n" + e.Text,
                             settings_.ProductName, MessageIcon::Exclamation, MessageOwner_);
  }
}

void frmMain::pollTimer_Timer() {
  Disable(pollTimer_);
  // A tick inside a delivery's waits (its dialogs) would take the same entry again: the
  // delivery enables the timer again when it ends.
  if (Delivering_) return;
  FlagScope delivering(Delivering_);
  try {
    if (const std::shared_ptr<cImg> entry = queue_.TakeNewestWaiting()) {
      ExStatusCode(status::Busy, "Sending captured image.");
      platform_.LogStatus("About to send image in queue");
      // The host's number comes with the hand-over; an image that fails before it has none the
      // host could confirm.
      entry->ImageID = 0;
      GrabFrameFile(*entry);
      entry->State = kImageSent;
      if (devices_.Count() == 0) {
        ExStatusCode(status::Idle, "");
      } else if (oTenk_ && !oTenk_->IsActive(entry->DeviceID)) {
        // Armed again for the next exposure. The component takes the 0-based index.
        std::int32_t sensorNo = entry->DeviceID + 1;
        doActivateCapture(sensorNo);
      }
    }
    // Sent entries wait for the host's confirmation, which enables the timer again.
    if (queue_.HasWaiting() && !Closing()) Enable(pollTimer_);
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    platform_.ShowMessageBox("pollTimer_Timer error: " + std::to_string(e.Number) + "\r\n" + e.Text,
                             settings_.ProductName, MessageIcon::Exclamation, MessageOwner_);
  }
}

// ---------------------------------------------------------------------------------------------
// Image finishing

namespace {

constexpr double kPixelPitchMm = 20.0 / 1000.0;
constexpr std::int32_t kLegShort = 117;
constexpr std::int32_t kLegLong = 272;
constexpr std::uint32_t kTallImage = 1600;
constexpr double kOldRawDays = 14.0;
constexpr std::int32_t kEnhance = 0;
constexpr std::int32_t kConvertOnly = 99;

std::string UpperExtension(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Upper(path.substr(dot + 1));
}

}  // namespace

bool frmMain::GrabFrameFile(cImg& image) {
  try {
    const image::RawName name = image::ParseRawName(image.sPath);
    platform_.LogStatus("Loading file: " + image.sPath);
    image::ImageError e = image::ImageError::BadDimensions;
    if (name.Width && name.Height) e = leadIMG_.LoadRaw(image.sPath, *name.Width, *name.Height);
    if (e != image::ImageError::Ok) {
      ShowDialog("frmMain.GrabFrame error: " + std::to_string(image::Code(e)) + "\r\n" + image::ImageErrorName(e) +
                     ": " + image.sPath,
                 settings_.OEMName);
      platform_.LogStatus("Image not delivered; the raw image stays in " + image.sPath);
      return false;
    }
    FixCornerColors();
    const auto top = static_cast<std::int32_t>(settings_.TrimTop + 0.5f);
    const auto bottom = static_cast<std::int32_t>(settings_.TrimBottom + 0.5f);
    const auto width = static_cast<std::int32_t>(leadIMG_.Width());
    const auto height = static_cast<std::int32_t>(leadIMG_.Height());
    e = leadIMG_.Crop({0, top, width, height - (top + bottom)});
    if (e != image::ImageError::Ok) {
      ShowDialog("frmMain.GrabFrame error: " + std::to_string(image::Code(e)) + "\r\n" + image::ImageErrorName(e) +
                     ": " + image.sPath,
                 settings_.OEMName);
      return false;
    }
    platform_.LogStatus("Image file loaded and cropped");
    return GrabFrameLead(image);
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    ShowDialog("frmMain.GrabFrame error: " + std::to_string(e.Number) + "\r\n" + e.Text, settings_.OEMName);
    return false;
  }
}

bool frmMain::GrabFrameLead(cImg& image) {
  try {
    image::BitmapHandle bitmap = leadIMG_.Handle();
    // The preview is written once the host has the image.
    bool previewDue = false;
    const std::string previewPath = enhance::PreviewPathFor(image.sPath);
    {
      // Made afresh for this image and released after it.
      std::unique_ptr<enhance::Enhancer> qxe = platform_.CreateEnhancer(settings_.PluginKey);
      if (qxe) {
        EnhancerInUse inUse(QXE_, *qxe, this);
        qxe->OEMName = settings_.OEMName;
        qxe->ModelName = settings_.ModelName;
        qxe->BitDepth = settings_.BitDepth;
        qxe->PreviewPath = previewPath;
        std::int32_t mode = settings_.Enhance ? kEnhance : kConvertOnly;
        previewDue = settings_.SavePreview;
        image::Bitmap finished;
        qxe->EnhanceImage(mode, bitmap, finished, previewDue);
        // An unusable result leaves the image as it was: it is delivered unenhanced, and said so.
        if (!finished.Samples.empty()) {
          const image::ImageError loaded = leadIMG_.Load(std::move(finished));
          if (loaded != image::ImageError::Ok) {
            previewDue = false;
            platform_.LogStatus(std::string("Enhanced image unreadable (") + image::ImageErrorName(loaded) +
                                "), delivered unenhanced");
          }
        }
      }
    }
    FixCornerColors();
    FillImageRecord(image);
    const std::int32_t sensorNo = imageRecord_.Base.SensorNo;
    if (Plugin_ && Plugin_->QX2hWnd() != 0) {
      FillSensorInformation(sensorNo);
      Plugin_->Ifc().SendSensorInformation(Plugin_->QX2hWnd(), platform_.MainWindowHandle(),
                                           Plugin_->SensorInformation());
      FillInformationRecord(Plugin_->Information(), settings_.OEMName, program_.Version, program_.FullPath);
      Plugin_->Ifc().SendInformation(Plugin_->QX2hWnd(), platform_.MainWindowHandle(), Plugin_->Information());
    }
    // An image the host does not take stays as its raw file; the message names it.
    if (Plugin_) Plugin_->SetImageNote("The raw image stays in: " + image.sPath);
    const bool sent = SendLeadImageEx(imageRecord_, sensorNo, "", "");
    if (Plugin_) Plugin_->SetImageNote("");
    // The host confirms the image by the number the hand-over gave it.
    image.ImageID = imageRecord_.Base.ImageID;
    if (!sent) platform_.LogStatus("Image not delivered; the raw image stays in " + image.sPath);
    if (previewDue && leadIMG_.Loaded()) enhance::WritePreviewFile(*leadIMG_.Handle(), previewPath, settings_.OEMName);
    platform_.LogStatus("Image sent, colorcount: " + std::to_string(leadIMG_.ColorCount()) +
                        ", W: " + std::to_string(leadIMG_.Width()) + ", H: " + std::to_string(leadIMG_.Height()));
    if (!platform_.IsMainWindowVisible()) leadIMG_.Clear();
    return sent;
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    ShowDialog("frmMain.GrabFrame error: " + std::to_string(e.Number) + "\r\n" + e.Text, settings_.OEMName);
    return false;
  }
}

void frmMain::FillImageRecord(const cImg& image) {
  ImageCapturedRecord& r = imageRecord_.Base;
  r.ImageID = image.ImageID;
  r.Width = static_cast<std::int32_t>(leadIMG_.Width());
  r.Height = static_cast<std::int32_t>(leadIMG_.Height());
  r.WidthMm = r.Width * kPixelPitchMm;
  r.HeightMm = r.Height * kPixelPitchMm;
  const image::RawName name = image::ParseRawName(image.sPath);
  r.CaptureTime = image::ToOleDate(name.Time ? *name.Time : platform_.Now());
  r.SensorNo = devices_.Count() > 0 ? image.DeviceID + 1 : 0;
}

void frmMain::FixCornerColors() {
  try {
    LEAD1_.CopyFrom(leadIMG_);
    if (settings_.CornerColor != 0 && settings_.CornerColor != 1) return;
    if (!leadIMG_.Loaded()) return;
    const image::Rgb colour = settings_.CornerColor == 0 ? image::Rgb{0, 0, 0} : image::Rgb{127, 127, 127};
    const std::int32_t leg = leadIMG_.Height() > kTallImage ? kLegLong : kLegShort;
    const auto w = static_cast<std::int32_t>(leadIMG_.Width());
    // The region is built on the scratch copy and filled into the working image.
    image::Region region;
    region.AddPolygon({{0, 0}, {leg, 0}, {0, leg}});
    region.AddPolygon({{w, 0}, {w - leg, 0}, {w, leg}});
    leadIMG_.FillRegion(region, colour);
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    platform_.ShowMessageBox("frmMain.FixCornerColors error: " + std::to_string(e.Number) + "\r\n" + e.Text,
                             settings_.ProductName, MessageIcon::Exclamation, MessageOwner_);
  }
}

bool frmMain::SendLeadImageEx(ExImageCapturedRecord& record, std::int32_t, const std::string& firstText,
                              const std::string& secondText) {
  if (!Plugin_) return false;
  if (!leadIMG_.Loaded()) {
    ShowDialog("Fatal error: No bitmap in imgLEAD.\r\nIn: SendLeadImageEx()", settings_.OEMName, 1, true);
    return false;
  }
  if (static_cast<std::int32_t>(leadIMG_.Height()) != record.Base.Height ||
      static_cast<std::int32_t>(leadIMG_.Width()) != record.Base.Width) {
    ShowDialog("Error: Height and/or Width mismatch didn't send image.\r\nIn: SendLeadImageEx()", settings_.OEMName, 0,
               true);
    return false;
  }
  const image::CaptureTime when =
      image::FromOleDate(record.Base.CaptureTime).value_or(image::CaptureTime{1899, 12, 30, 0, 0, 0});
  ImageControlHandOver control(leadIMG_, port_, {image::TiffDateTime(when), settings_.ProductName});
  return Plugin_->SendLeadImageEx(record, control, false, firstText, secondText);
}

void frmMain::DeleteOldFiles() {
  try {
    if (settings_.DataFolder.empty()) return;
    for (const DataFile& f : platform_.ListDataFiles(settings_.DataFolder))
      if (UpperExtension(f.Path) == "RAW" && f.AgeDays > kOldRawDays) platform_.DeleteDataFile(f.Path);
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    platform_.ShowMessageBox("frmMain.DeleteOldFiles error: " + std::to_string(e.Number) + "\r\n" + e.Text,
                             settings_.ProductName, MessageIcon::Exclamation, MessageOwner_);
  }
}

void frmMain::QXE_DefaultsNeededForDevice(std::int32_t DeviceID) {
  if (!QXE_) return;
  static constexpr std::int32_t kDefaults[][2] = {{4, 0}, {17, 500}, {18, 3}, {16, 0}, {5, 0},  {3, 100},
                                                  {8, 0}, {7, 0},    {0, 0},  {15, 3}, {14, 0}, {6, 0}};
  for (const auto& pair : kDefaults) QXE_->SetDeviceValue(DeviceID, pair[0], pair[1]);
}

void frmMain::QXE_RegistryValuesEmptyForDevice(std::int32_t DeviceID) {
  if (!QXE_) return;
  static constexpr std::int32_t kEmpty[][2] = {{4, 0}, {5, 0}, {3, 100}, {8, 0}, {7, 0}, {0, 0}, {6, 0}};
  for (const auto& pair : kEmpty) QXE_->SetDeviceValue(DeviceID, pair[0], pair[1]);
}

// ---------------------------------------------------------------------------------------------
// Sensors plugged in and pulled out

void frmMain::SysInfo_DeviceArrival(std::int32_t DevType, const std::string& interfaceName) {
  SensorInterfaceChanged(DevType, interfaceName);
}

void frmMain::SysInfo_DeviceRemoveComplete(std::int32_t DevType, const std::string& interfaceName) {
  SensorInterfaceChanged(DevType, interfaceName);
}

void frmMain::SensorInterfaceChanged(std::int32_t devType, const std::string& interfaceName) {
  // Only the sensor's own interface class: a USB stick's volume or interface changes nothing.
  if (!device::IsSensorInterfaceChange(devType, interfaceName) || Closing()) return;
  Enable(tmrReInit_);
}

void frmMain::tmrReInit_Timer() {
  // A tick inside the re-initialisation's own waits, or during a setup (which rebuilds the list
  // and arms at its end), leaves the timer on: it runs once they are over.
  if (ReInitRunning_ || SetupRunning_) return;
  FlagScope running(ReInitRunning_);
  Disable(tmrReInit_);
  // A pending close stays pending; a pending activation gives way to the re-initialisation.
  if (tmrGetStatus_.Tag != kCloseTag) Disable(tmrGetStatus_);
  if (!oTenk_ || Closing()) return;
  try {
    // Images are delivered first (an image the host has and never confirms does not hold the
    // sensors back), and an exposure is read out first.
    if (queue_.HasWaiting() || oTenk_->IsBusy(-1)) {
      Enable(tmrReInit_);
      return;
    }
    if (oTenk_->IsActive(-1)) {
      doStopCapture();
      Enable(tmrReInit_);
      return;
    }
    Disable(pollTimer_);
    oTenk_->ResetDevices();
    RebuildSensorList();
    FillCapabilities();
    if (Plugin_ && Plugin_->QX2hWnd() != 0)
      Plugin_->Ifc().SendCapabilities(Plugin_->QX2hWnd(), platform_.MainWindowHandle(), Plugin_->Capabilities());
    if (!CaptureEnabled_) return;
    if (devices_.Count() == 1 && !oTenk_->IsActive(-1)) {
      ExStatusCode(status::Busy, "Activating");
      platform_.WaitSeconds(2);
      if (Closing()) return;
      std::int32_t sensorNo = 1;
      doActivateCapture(sensorNo);
    }
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    platform_.ShowMessageBox("tmrReInit_Timer error: " + std::to_string(e.Number) + "\r\n" + e.Text,
                             settings_.ProductName, MessageIcon::Exclamation, MessageOwner_);
  }
}

// ---------------------------------------------------------------------------------------------
// Timers, menu and setup

void frmMain::OnTimer(ControllerTimer timer) {
  FormTimer& t = TimerOf(timer);
  if (!t.Enabled || released_) return;  // a tick that was already on its way
  try {
    switch (timer) {
      case ControllerTimer::tmrAlive: tmrAlive_Timer(); break;
      case ControllerTimer::tmrGetStatus: tmrGetStatus_Timer(); break;
      case ControllerTimer::pollTimer: pollTimer_Timer(); break;
      case ControllerTimer::tmrReInit: tmrReInit_Timer(); break;
    }
  } catch (...) {
    // Each handler reports its own errors; this catches what escapes them (memory).
    platform_.WriteTrace("frmMain: timer error: " + CurrentHandlerError().Text);
  }
}

void frmMain::tmrAlive_Timer() {
  const WindowHandle host = Plugin_ ? Plugin_->QX2hWnd() : 0;
  const bool alive = host != 0 && platform_.IsWindow(host);
  platform_.SetStatusLine(
      "QX: (" + std::to_string(host) + ") : " + (alive ? "1" : "0") + " " + std::to_string(HostMissCount_),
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

void frmMain::mnuStartScan_Click() {
  std::int32_t sensorNo = 0;
  doActivateCapture(sensorNo);
}

void frmMain::mnuCancelScan_Click() { doStopCapture(); }

void frmMain::mnuSetup_Click() { SetupSequence(); }

void frmMain::mnuExit_Click() {
  if (Plugin_) Plugin_->WmClose(platform_.MainWindowHandle());
}

void frmMain::SetupSequence() {
  // One setup at a time: loading the dialog already processes messages (the sensor
  // enumeration waits), before ActivationBusy is set.
  if (ActivationBusy_ || SetupRunning_ || Closing() || !Plugin_) return;
  FlagScope running(SetupRunning_);
  platform_.LogStatus("Setup");
  if (!platform_.LoadSetupDialog()) {
    platform_.LogStatus("The setup dialog could not be opened");
    return;
  }
  SetupDialogScope dialog(platform_);
  // The dialog's sensor enumeration processes messages: a close may have come meanwhile.
  if (Closing() || !Plugin_) return;
  doStopCapture();
  if (oTenk_) oTenk_->ResetDevices();
  SetStatusCode(status::Idle);
  Plugin_->SetActiveSecondsLeft(-1);
  const std::int32_t oldCount = devices_.Count();
  {
    FlagScope busy(ActivationBusy_);
    const SetupDialogOutcome outcome = platform_.ShowSetupDialog();
    if (outcome.PressedOK && outcome.VisibleChanged && !Closing()) FollowVisibleSetting();
    SensorOpen_ = false;
    platform_.DoEvents();
  }
  if (Closing() || !Plugin_) return;
  if (CaptureEnabled_) {
    ExStatusCode(status::Busy, "");
    doStopCapture();
    if (oTenk_) oTenk_->ResetDevices();
    platform_.WaitSeconds(1);
    platform_.WaitSeconds(oldCount);
    if (Closing() || !Plugin_) return;
  }
  RebuildSensorList();
  if (Plugin_->QX2hWnd() != 0)
    Plugin_->Ifc().SendCapabilities(Plugin_->QX2hWnd(), platform_.MainWindowHandle(), Plugin_->Capabilities());
  if (devices_.Count() == 1 && CaptureEnabled_) {
    if (oTenk_ && !oTenk_->IsActive(-1)) {
      platform_.WaitSeconds(2);
      if (Closing()) return;
      std::int32_t sensorNo = 1;
      doActivateCapture(sensorNo);
    }
  } else {
    ExStatusCode(status::Idle, "");
  }
}

void frmMain::FollowVisibleSetting() {
  if (settings_.Visible == 1) {
    platform_.ShowMainWindow(true);
    PutOwnerBack();
    platform_.SetMainWindowTopmost(true);
  } else {
    platform_.ShowMainWindow(false);
    if (HostWindow_ != 0) ReparentUnderHost();
  }
}

void frmMain::SetSetupActive(bool active) {
  if (Plugin_) Plugin_->SetSetupActive(active);
}

void frmMain::EnumerateSensorsInto(config::cDevices& list) {
  try {
    if (oTenk_) config::EnumerateSensors(list, *oTenk_, settings_, platform_.SensorListHost());
  } catch (...) {
    platform_.LogStatus("Sensor enumeration failed: " + CurrentHandlerError().Text);
  }
}

void frmMain::cmdEnhance_Click(WindowHandle owner) {
  if (released_) return;
  try {
    std::unique_ptr<enhance::Enhancer> qxe = platform_.CreateEnhancer(settings_.PluginKey);
    if (!qxe) return;
    EnhancerInUse inUse(QXE_, *qxe, this);
    qxe->OEMName = settings_.OEMName;
    qxe->ModelName = settings_.ModelName;
    platform_.ShowEnhancementSettingsDialog(*qxe, settings_.OEMName, owner, settings_.Visible == 1);
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    platform_.ShowMessageBox("frmSetup.cmdEnhance error: " + std::to_string(e.Number) + "\r\n" + e.Text,
                             settings_.OEMName, MessageIcon::Exclamation, MessageOwner_);
  }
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
    SetInterval(tmrGetStatus_, kActivationRetryMs);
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
  try {
    Disable(tmrGetStatus_);
    Disable(tmrAlive_);
    Disable(tmrReInit_);
    // No device events during the unload; the notifier lets go of the owner window before
    // that window goes.
    platform_.ReleaseDeviceNotifier();
    PutOwnerBack();
    if (SensorOpen_) {
      if (Plugin_) Plugin_->SetActiveSecondsLeft(-1);
      ClosingHardware_ = true;
      doStopCapture();
      CloseHardware();
    }
    Disable(pollTimer_);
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
  } catch (...) {
    platform_.WriteTrace("frmMain: unload error: " + CurrentHandlerError().Text);
  }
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
