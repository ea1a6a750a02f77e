// frmMain: capture activation and stop. doActivateCapture arms a sensor (or defers the arming
// while a stop, an arming or a read-out runs), doStopCapture disarms and waits until the sensor
// is quiet, tmrGetStatus carries out what was deferred, and the sensor's reports move the status.
//
// Once the host (or the user) has stopped capture, nothing arms the sensor again until capture
// is asked for again: a stop cancels a pending activation, and the delivery of an image that
// arrives afterwards does not re-arm.
#include <string>

#include "plugin/controller/controller_scopes.h"
#include "plugin/controller/frmMain.h"
#include "plugin/controller/handler_error.h"

namespace qx {

namespace {

constexpr std::uint32_t kPendingActivationMs = 1000;
// A sensor that never reports idle after being disarmed is given up on after this long (and
// sooner while the hardware is being closed); one still armed is told again every second.
constexpr std::uint64_t kStopWaitMs = 10000;
constexpr std::uint64_t kStopWaitClosingMs = 5000;
constexpr std::uint64_t kDeactivateAgainMs = 1000;
constexpr std::uint32_t kStopPollMs = 50;

constexpr std::int32_t kUnexpectedErrorText = 2200;
// Where an exposure went that the data folder could not take (followed by the path).
constexpr std::int32_t kImageKeptText = 2160;
constexpr std::int32_t kImageIncompleteText = 2170;
constexpr std::int32_t kImageNotWrittenText = 2180;

const char* const kNoSensors = "No sensors attached!";

}  // namespace

void frmMain::Plugin_ActivateCapture(std::int32_t, std::int32_t SensorNo, std::int32_t& newStatusCode) {
  if (Closing()) {
    newStatusCode = DontChangeStatusCode;
    return;
  }
  CaptureWanted_ = true;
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
  StopCaptureByRequest();
}

void frmMain::mnuStartScan_Click() {
  CaptureWanted_ = true;
  std::int32_t sensorNo = 0;
  doActivateCapture(sensorNo);
}

void frmMain::mnuCancelScan_Click() { StopCaptureByRequest(); }

void frmMain::StopCaptureByRequest() {
  CaptureWanted_ = false;
  CancelPendingActivation();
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
      if (Closing()) return false;
      if (oTenk_ && oTenk_->IsActive(-1)) {
        // The stop gave up on a sensor that stays armed: trying again every interval would
        // only repeat the same stop. The user and the trace are told; the host sees idle.
        platform_.LogStatus("The sensor did not disarm; it was not armed again");
        platform_.WriteTrace("frmMain: the sensor stays armed after a stop");
        ShowSettledStatus();
        return false;
      }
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
    // The component takes a 0-based index; 0 means the first sensor. A number no sensor can
    // have (a negative one from the host) arms nothing.
    const std::int64_t index = SensorNo == 0 ? 0 : std::int64_t{SensorNo} - 1;
    if (devices_.Count() == 0) {
      SensorOpen_ = false;
      SetStatusCode(status::UnInitialized);
    } else if (index < 0) {
      SensorOpen_ = false;
      platform_.LogStatus("No sensor has the number " + std::to_string(SensorNo));
      ExStatusCode(status::Idle, "");
    } else {
      SensorOpen_ = true;
      SetStatusCode(status::Busy);
      ExStatusCode(status::Busy, "Ready for exposure!");
      finishing_.ClearImage();  // the preview image
      platform_.LogStatus("Activating " + settings_.OEMName + " Plugin");
      Enable(pollTimer_);
      SensorNo = static_cast<std::int32_t>(index + 1);
      oTenk_->Activate(static_cast<std::int32_t>(index));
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
  SetInterval(tmrGetStatus_, kDeferredActionMs);
  tmrGetStatus_.Tag = "A;" + std::to_string(sensorNo);
  Enable(tmrGetStatus_);
}

bool frmMain::ActivationPending() const { return tmrGetStatus_.Enabled && tmrGetStatus_.Tag != kCloseTag; }

void frmMain::CancelPendingActivation() {
  if (tmrGetStatus_.Tag == kCloseTag) return;
  tmrGetStatus_.Tag.clear();
  Disable(tmrGetStatus_);
}

bool frmMain::SensorStillArmed() { return oTenk_ && (oTenk_->IsActive(-1) || oTenk_->IsBusy(-1)); }

void frmMain::ShowSettledStatus() {
  if (!Plugin_ || StopRunning_ || ActivationBusy_ || ActivationPending()) return;
  if (SensorOpen_ && oTenk_ && oTenk_->IsActive(-1)) return;  // armed: its reports set the status
  SetStatusCode(status::Idle);
}

void frmMain::doStopCapture() {
  // A sensor the component still reports armed is disarmed even when the controller's own mark
  // was cleared (a stop that failed or gave up earlier): otherwise every activation would find
  // it armed, stop nothing and try again.
  if (StopRunning_ || (!SensorOpen_ && !SensorStillArmed())) return;
  {
    // However the stop ends, its mark and the open sensor are cleared: a close waiting for it
    // must not wait for ever.
    FlagScope stopping(StopRunning_);
    struct SensorClosed {
      bool& open;
      ~SensorClosed() { open = false; }
    } sensorClosed{SensorOpen_};
    Guarded("doStopCapture", ErrorReport::MessageBox, [&] {
      // Images already taken are still delivered: the delivery timer keeps running.
      ActivationBusy_ = false;
      ExStatusCode(status::Busy, "Deactivating");
      SensorOpen_ = false;
      if (oTenk_) oTenk_->Deactivate(-1);
      const std::uint64_t start = platform_.TickMs();
      std::uint64_t lastDeactivate = start;
      while (SensorStillArmed()) {
        platform_.PumpFor(kStopPollMs);
        const std::uint64_t now = platform_.TickMs();
        const std::uint64_t elapsed = now - start;
        if (ClosingHardware_ && elapsed > kStopWaitClosingMs) break;
        if (elapsed > kStopWaitMs) break;
        if (oTenk_ && !oTenk_->IsBusy(-1) && oTenk_->IsActive(-1) && now - lastDeactivate >= kDeactivateAgainMs) {
          oTenk_->Deactivate(-1);
          lastDeactivate = now;
        }
      }
      if (SensorStillArmed()) platform_.WriteTrace("frmMain: the sensor did not become quiet after a stop");
      ExStatusCode(status::Busy, "Deactivating");
      platform_.WaitSeconds((oTenk_ ? oTenk_->DeviceCount() : 0) + 3);
    });
  }
  // The stop ends at the status that is true: idle, unless something armed the sensor or
  // scheduled an arming meanwhile.
  ShowSettledStatus();
}

void frmMain::tmrGetStatus_Timer() {
  Disable(tmrGetStatus_);
  const std::string tag = tmrGetStatus_.Tag;
  Guarded("tmrGetStatus.Timer", ErrorReport::Dialog, [&] {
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
    if (tag == "A;0" || tag == "A;1" || tag == "A;2" || tag == "A;3") LastSensorNo_ = tag[2] - '0';
    // An activation that would be refused announces nothing: the status stays the true one.
    if (!CaptureWanted_ || !CaptureEnabled_ || Closing() || SetupRunning_ || ActivationBusy_ || ClosingHardware_) {
      ShowSettledStatus();
      return;
    }
    // A stop still runs: the activation waits another interval, without telling the host again.
    if (StopRunning_) {
      tmrGetStatus_.Tag = tag;
      SetInterval(tmrGetStatus_, kDeferredActionMs);
      Enable(tmrGetStatus_);
      return;
    }
    ExStatusCode(status::Busy, "Activating");
    doActivateCapture(LastSensorNo_);
    ShowSettledStatus();
  });
}

void frmMain::DeviceEvent(std::int32_t devId, const std::string& sLog) {
  Guarded("frmMain.DeviceEvent", ErrorReport::Trace, [&] {
    sensorReports_.push_back({false, devId, sLog});
    HandleSensorReports();
  });
}

void frmMain::DeviceImage(std::int32_t devId, const std::string& sPath) {
  Guarded("frmMain.DeviceImage", ErrorReport::Trace, [&] {
    sensorReports_.push_back({true, devId, sPath});
    HandleSensorReports();
  });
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

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

void frmMain::oTenk_DeviceEvent(std::int32_t DevID, const std::string& sLog) {
  Guarded("frmMain.oTenk_DeviceEvent", ErrorReport::MessageBox, [&] {
    platform_.LogStatus("DeviceEvent: " + std::to_string(DevID) + " " + sLog);
    if (!Plugin_) return;
    if (sLog == sensor::kActivated || sLog == sensor::kAlreadyActive)
      SetStatusCode(status::Active);
    else if (sLog == sensor::kDeactivated || sLog == sensor::kNotActive)
      SetStatusCode(status::Idle);
    else if (sLog == sensor::kImageDetected)
      SetStatusCode(status::Busy);
    if (sLog.compare(0, 19, "Cancelled with code") == 0) SetStatusCode(status::Idle);
    TellWhereAnImageIsKept(sLog);
  });
}

void frmMain::TellWhereAnImageIsKept(const std::string& sLog) {
  // An exposure the data folder could not take: the patient has had the dose, so the user is
  // told plainly where the image is, not only in the log.
  static constexpr struct {
    const char* prefix;
    std::int32_t textId;
  } kReports[] = {{sensor::kImageKeptPrefix, kImageKeptText},
                  {sensor::kImageIncompletePrefix, kImageIncompleteText},
                  {sensor::kImageNotWrittenPrefix, kImageNotWrittenText}};
  for (const auto& report : kReports) {
    if (!StartsWith(sLog, report.prefix)) continue;
    platform_.WriteTrace("frmMain: " + sLog);
    const std::string where = sLog.substr(std::char_traits<char>::length(report.prefix));
    ShowDialog(platform_.GetText(report.textId) + "\r\n" + where, settings_.OEMName, 0, true);
    return;
  }
}

}  // namespace qx
