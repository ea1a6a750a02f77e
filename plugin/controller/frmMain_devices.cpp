// frmMain: the sensor list and what changes it. The setup sequence (the setup dialog, with
// capture stopped around it) and the re-initialisation after a sensor is plugged in or pulled
// out both rebuild the list, report the capabilities to the host and arm the one attached
// sensor again, if capture is still wanted.
#include "plugin/controller/controller_scopes.h"
#include "plugin/controller/device_broadcast.h"
#include "plugin/controller/frmMain.h"
#include "plugin/controller/handler_error.h"

namespace qx {

namespace {

constexpr std::int32_t kSettleBeforeArmingSeconds = 2;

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
  EnhancerInUse(enhance::EnhancementLibrary*& slot, enhance::EnhancementLibrary& library,
                enhance::QXEnhancEvents* events)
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
  enhance::EnhancementLibrary*& slot_;
  enhance::EnhancementLibrary* previous_;
  enhance::EnhancementLibrary& library_;
};

}  // namespace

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

void frmMain::SendCapabilities() {
  if (Plugin_) Plugin_->SendCapabilities();
}

bool frmMain::ArmSingleSensor(std::int32_t settleSeconds, bool announce) {
  // Nothing arms the sensor once the host stopped capture, and nothing before the host has
  // initialised the plug-in (the host's own ActivateCapture or GetCapabilities arms it then).
  const auto canArm = [this] {
    return devices_.Count() == 1 && CaptureEnabled_ && CaptureWanted_ && !Closing() && Plugin_ &&
           Plugin_->Initialized() && oTenk_ && !oTenk_->IsActive(-1);
  };
  if (!canArm()) return false;
  if (announce) ExStatusCode(status::Busy, "Activating");
  if (settleSeconds > 0) platform_.WaitSeconds(settleSeconds);
  // The wait let messages through: the host may have stopped capture or closed meanwhile.
  if (!canArm()) {
    ShowSettledStatus();
    return true;
  }
  std::int32_t sensorNo = 1;
  doActivateCapture(sensorNo);
  return true;
}

void frmMain::EnumerateSensorsInto(config::cDevices& list) {
  try {
    if (oTenk_) config::EnumerateSensors(list, *oTenk_, settings_, platform_.SensorListHost());
  } catch (...) {
    platform_.LogStatus("Sensor enumeration failed: " + CurrentHandlerError().Text);
  }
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
  // A pending activation gives way to the re-initialisation, which arms the sensor itself when
  // capture is wanted; a pending close stays.
  CancelPendingActivation();
  if (!oTenk_ || Closing()) return;
  Guarded("tmrReInit_Timer", ErrorReport::MessageBox, [&] {
    // Images are delivered first (an image the host has and never confirms does not hold the
    // sensors back), and an exposure is read out first.
    if (queue_.HasWaiting() || oTenk_->IsBusy(-1)) {
      Enable(tmrReInit_);
      return;
    }
    // An armed sensor is disarmed, once: the stop waits until it is quiet, and the reset below
    // lets go of one that is not.
    if (SensorOpen_ || SensorStillArmed()) doStopCapture();
    if (Closing() || !oTenk_) return;
    oTenk_->ResetDevices();
    RebuildSensorList();
    FillCapabilities();
    SendCapabilities();
    if (!ArmSingleSensor(kSettleBeforeArmingSeconds, true)) ShowSettledStatus();
  });
}

// ---------------------------------------------------------------------------------------------
// The setup sequence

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
  SendCapabilities();
  if (!ArmSingleSensor(kSettleBeforeArmingSeconds, false)) ExStatusCode(status::Idle, "");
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

void frmMain::cmdEnhance_Click(WindowHandle owner) {
  if (released_) return;
  Guarded("frmSetup.cmdEnhance", ErrorReport::MessageBox, [&] {
    std::unique_ptr<enhance::EnhancementLibrary> qxe = platform_.CreateEnhancer(settings_.PluginKey);
    if (!qxe) return;
    EnhancerInUse inUse(QXE_, *qxe, this);
    qxe->SetNames(settings_.OEMName, settings_.ModelName);
    platform_.ShowEnhancementSettingsDialog(*qxe, settings_.OEMName, owner, settings_.Visible == 1);
  });
}

}  // namespace qx
