#pragma once
// frmMain: the acquisition controller. It owns the objects of an acquisition run (the host
// connection clsPlugin, the sensor access object oTenk, the sensor list and the image queue)
// and turns host commands, sensor events, timer ticks and the user's menu choices into actions:
// it arms and disarms the sensor, moves the status the host sees, queues and delivers images,
// and closes the program. It is plain C++; everything it needs of the window system goes
// through ControllerPlatform, so its rules run in the native tests as they run in the program.
//
// Re-entrancy: handlers that wait keep processing messages, so a host command, a timer tick or
// a sensor event may run inside another handler. ActivationBusy and StopRunning keep a second
// activation, setup or close from starting inside one; sensor events are handled strictly in
// the order they happened; and a close only marks the window (CloseGate): the unload runs from
// the program's outermost message loop, and the objects are released after that loop ends.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "outside/sensor/sensor_component.h"
#include "plugin/config/devices.h"
#include "plugin/config/settings.h"
#include "plugin/controller/close_gate.h"
#include "plugin/controller/controller_platform.h"
#include "plugin/controller/image_finishing.h"
#include "plugin/controller/image_queue.h"
#include "plugin/controller/info_records.h"
#include "plugin/protocol/clsPlugin.h"
#include "plugin/protocol/host_port.h"

namespace qx {

// What the controller knows of the program it runs in.
struct ControllerProgram {
  std::string ProductName;  // the program's own product name
  std::string ExeTitle;     // the program's title (file name without ".exe")
  std::string FullPath;     // the program file
  ProgramVersion Version;
  std::uint32_t RegisteredMessage = 0;  // "Quendrix2XrayInterface0"
};

// The deferred actions of tmrGetStatus, and how soon one is tried (again).
inline constexpr const char* kCloseTag = "CLOSE";
inline constexpr std::uint32_t kDeferredActionMs = 250;

class frmMain : public PluginEvents,
                public sensor::SensorEventSink,
                public enhance::QXEnhancEvents,
                private FinishingHost {
 public:
  frmMain(ControllerPlatform& platform, HostPort& port, config::PluginSettingsRecord& settings,
          ControllerProgram program);
  ~frmMain() override;
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  // The window's load. False when the program cannot run (it then closes itself).
  bool Load();

  // --- What the window system delivers -------------------------------------------------------
  void OnTimer(ControllerTimer timer);
  // WM_CLOSE, from the system menu, "Exit" or another program.
  void Form_QueryUnload();
  // The outermost message loop, between two messages: runs a marked unload. True when the
  // window has unloaded (the loop ends then).
  bool UnloadIfMarked();
  // After the message loop has ended: runs the unload when the windows went without one.
  void UnloadAfterLoop();
  // After the message loop has ended: releases the objects, in the unload order.
  void Release();
  const StatusDisplay& CurrentStatusDisplay() const { return statusDisplay_; }
  void mnuStartScan_Click();
  void mnuCancelScan_Click();
  void mnuSetup_Click();
  void mnuExit_Click();

  // --- clsPlugin's events ---------------------------------------------------------------------
  void EnumeratePlugins(std::int32_t cmdNo) override { Plugin_EnumeratePlugins(cmdNo); }
  void InitializePlugin(std::int32_t cmdNo) override { Plugin_InitializePlugin(cmdNo); }
  void ShutdownPlugin(std::int32_t cmdNo, std::int32_t& newStatusCode) override {
    Plugin_ShutdownPlugin(cmdNo, newStatusCode);
  }
  void GetInformation(std::int32_t cmdNo) override { Plugin_GetInformation(cmdNo); }
  void GetCapabilities(std::int32_t cmdNo) override { Plugin_GetCapabilities(cmdNo); }
  void GetSensorCount(std::int32_t cmdNo) override { Plugin_GetSensorCount(cmdNo); }
  void GetsensorInformation(std::int32_t cmdNo, std::int32_t& SensorNo) override {
    Plugin_GetSensorInformation(cmdNo, SensorNo);
  }
  void ActivateSetup(std::int32_t cmdNo) override { Plugin_ActivateSetup(cmdNo); }
  void SetSettingsAsString(std::int32_t cmdNo, const std::string& Settings) override {
    Plugin_SetSettingsAsString(cmdNo, Settings);
  }
  void ActivateCapture(std::int32_t cmdNo, std::int32_t SensorNo, std::int32_t& newStatusCode) override {
    Plugin_ActivateCapture(cmdNo, SensorNo, newStatusCode);
  }
  void ImageStored(std::int32_t cmdNo, std::int32_t ImageID) override { Plugin_ImageStored(cmdNo, ImageID); }
  void StopCapture(std::int32_t cmdNo, std::int32_t& newStatusCode) override {
    Plugin_StopCapture(cmdNo, newStatusCode);
  }
  void WmSysCommand(std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override {
    Plugin_WmSysCommand(wParam, lParam, result);
  }
  void StatusChange(std::int32_t StatCode, bool DlgActive, const std::string& InfoStr) override {
    Plugin_StatusChange(StatCode, DlgActive, InfoStr);
  }

  // --- The sensor component's events ----------------------------------------------------------
  void DeviceEvent(std::int32_t devId, const std::string& sLog) override;
  void DeviceImage(std::int32_t devId, const std::string& sPath) override;

  // A raw file the user chose, queued like a captured image.
  void ImportFromfile(const std::string& sPath);

  // --- What the setup dialog asks of the controller ----------------------------------------------
  void SetSetupActive(bool active);
  // Fills the empty `list` with the attached sensors.
  void EnumerateSensorsInto(config::cDevices& list);
  // "Image enhancement options": the enhancement library's settings over `owner`.
  void cmdEnhance_Click(WindowHandle owner);

  // --- The device-change notifier's events -------------------------------------------------------
  // A device arrived or was removed: `interfaceName` is the device interface's name for a
  // device-interface broadcast (type 5), empty otherwise.
  void SysInfo_DeviceArrival(std::int32_t DevType, const std::string& interfaceName);
  void SysInfo_DeviceRemoveComplete(std::int32_t DevType, const std::string& interfaceName);

  // --- The enhancement library's events ----------------------------------------------------------
  void DefaultsNeededForDevice(std::int32_t DeviceID) override { QXE_DefaultsNeededForDevice(DeviceID); }
  void RegistryValuesEmptyForDevice(std::int32_t DeviceID) override { QXE_RegistryValuesEmptyForDevice(DeviceID); }

  // --- State, for the window and the tests -----------------------------------------------------
  clsPlugin* Plugin() { return Plugin_.get(); }
  sensor::SensorComponent* oTenk() { return oTenk_.get(); }
  // The sensors are the simulation's (the component says so): the status line, the sensor
  // information, the About box and every finished image carry sensor::kSimulatedMarker.
  bool SensorsSimulated() const { return oTenk_ && oTenk_->Simulated(); }
  const config::cDevices& Devices() const { return devices_; }
  const ImageQueue& Queue() const { return queue_; }
  const image::Image& leadIMG() const { return finishing_.leadIMG(); }
  const CloseGate& Gate() const { return gate_; }
  bool CaptureEnabled() const { return CaptureEnabled_; }
  bool ActivationBusy() const { return ActivationBusy_; }
  bool SetupRunning() const { return SetupRunning_; }
  bool ClosingHardware() const { return ClosingHardware_; }
  bool SensorOpen() const { return SensorOpen_; }
  bool StopRunning() const { return StopRunning_; }
  // False once the host (or the user) stopped capture, until capture is asked for again.
  bool CaptureWanted() const { return CaptureWanted_; }
  std::int16_t HostMissCount() const { return HostMissCount_; }
  std::int32_t LastSensorNo() const { return LastSensorNo_; }
  const std::string& tmrGetStatusTag() const { return tmrGetStatus_.Tag; }
  bool TimerEnabled(ControllerTimer timer) const { return TimerOf(timer).Enabled; }
  std::uint32_t TimerInterval(ControllerTimer timer) const { return TimerOf(timer).Interval; }
  WindowHandle HostWindow() const { return HostWindow_; }
  WindowHandle OldParent() const { return OldParent_; }
  WindowHandle MessageOwner() const { return MessageOwner_; }

 private:
  struct FormTimer {
    FormTimer(ControllerTimer id, std::uint32_t interval) : Id(id), Interval(interval) {}
    ControllerTimer Id;
    std::uint32_t Interval;
    bool Enabled = false;
    std::string Tag;
  };
  struct SensorReport {
    bool Image = false;
    std::int32_t DevID = 0;
    std::string Text;  // sLog, or the raw file's path
  };

  // Host events.
  void Plugin_EnumeratePlugins(std::int32_t cmdNo);
  void Plugin_InitializePlugin(std::int32_t cmdNo);
  void Plugin_ShutdownPlugin(std::int32_t cmdNo, std::int32_t& newStatusCode);
  void Plugin_GetInformation(std::int32_t cmdNo);
  void Plugin_GetCapabilities(std::int32_t cmdNo);
  void Plugin_GetSensorCount(std::int32_t cmdNo);
  void Plugin_GetSensorInformation(std::int32_t cmdNo, std::int32_t& SensorNo);
  void Plugin_ActivateSetup(std::int32_t cmdNo);
  void Plugin_SetSettingsAsString(std::int32_t cmdNo, const std::string& Settings);
  void Plugin_ActivateCapture(std::int32_t cmdNo, std::int32_t SensorNo, std::int32_t& newStatusCode);
  void Plugin_ImageStored(std::int32_t cmdNo, std::int32_t ImageID);
  void Plugin_StopCapture(std::int32_t cmdNo, std::int32_t& newStatusCode);
  void Plugin_WmSysCommand(std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result);
  void Plugin_StatusChange(std::int32_t StatCode, bool DlgActive, const std::string& InfoStr);

  // Capture.
  bool doActivateCapture(std::int32_t& SensorNo);
  void doStopCapture();
  void ScheduleActivation(std::int32_t sensorNo);
  // A pending "A;" activation (or the empty tag's) is dropped; a pending close stays.
  void CancelPendingActivation();
  bool ActivationPending() const;
  // Capture stopped by the host or the user: disarm, and nothing arms again until asked.
  void StopCaptureByRequest();
  // Disarms a sensor the component still reports armed, however the controller's flags read.
  bool SensorStillArmed();
  // The status the host sees once nothing is under way: 16 unless a sensor is armed or an
  // activation is pending.
  void ShowSettledStatus();
  void tmrGetStatus_Timer();
  void oTenk_DeviceEvent(std::int32_t DevID, const std::string& sLog);
  void oTenk_DeviceImage(std::int32_t DevID, const std::string& sPath);
  void HandleSensorReports();
  // The sensor component could not write an exposure where it should: the user is told where
  // it is (a message dialog that does not wait).
  void TellWhereAnImageIsKept(const std::string& sLog);
  void pollTimer_Timer();
  void QueueImage(std::int32_t devId, std::int32_t sensorNo, const std::string& sPath);

  // Delivery: one queued image finished and handed to the host. True when the host took it.
  bool GrabFrameFile(cImg& image);
  bool SendFinishedImage(ExImageCapturedRecord& record, const image::Image& finished);
  bool SendLeadImageEx(ExImageCapturedRecord& record, const image::Image& finished, const std::string& firstText,
                       const std::string& secondText);
  // After a delivery: the sensor armed again while capture is wanted, else the true status.
  void AfterDelivery(const cImg& image);
  // At the unload: the images still waiting go to a host that is still there; those that
  // cannot are named in the log and the trace.
  void DeliverWaitingImages();
  void ReportUndelivered(const cImg& image);
  void RememberDelivered(const cImg& image);
  void DeleteOldFiles();
  void QXE_DefaultsNeededForDevice(std::int32_t DeviceID);
  void QXE_RegistryValuesEmptyForDevice(std::int32_t DeviceID);
  void FillSensorInformation(std::int32_t sensorNo);

  // FinishingHost: what the image finishing asks of the controller.
  void ShowMessageDialog(const std::string& text, std::int32_t style, bool annoying) override;
  void ShowMessageBox(const std::string& text) override;
  std::unique_ptr<enhance::EnhancementLibrary> CreateEnhancer() override;
  void AnswerEnhancerEvent(enhance::EnhancementLibrary& library, std::int32_t DeviceID, bool defaultsNeeded) override;
  image::CaptureTime Now() override { return platform_.Now(); }
  void LogStatus(const std::string& text) override { platform_.LogStatus(text); }

  // Sensors plugged in and pulled out.
  void SensorInterfaceChanged(std::int32_t devType, const std::string& interfaceName);
  void tmrReInit_Timer();

  // Lifecycle.
  void tmrAlive_Timer();
  void Place();
  void FillCapabilities();
  void ReparentUnderHost();
  void PutOwnerBack();
  void SetupSequence();
  // After OK changed the Visible setting: the window shows (and leaves the host's window) or hides.
  void FollowVisibleSetting();
  void RebuildSensorList();
  void SendCapabilities();
  // Arms the one attached sensor when capture is enabled and wanted, the host has initialised
  // the plug-in and nothing is armed; `settleSeconds` first (processing messages), after which
  // the conditions are checked again; `announce` shows "Activating" meanwhile. True when it
  // went on past its first check.
  bool ArmSingleSensor(std::int32_t settleSeconds, bool announce);
  // The close rules: refused while an activation or the setup runs (unless `waitWhileBusy`,
  // which defers it instead), deferred while a stop runs; `forced` for a host that is gone.
  void RequestClose(bool forced, bool waitWhileBusy = false);
  void Unload();
  void CloseHardware();

  bool Closing() const { return gate_.Closing(); }
  // The main window's status line; it starts with the marker while the sensors are simulated.
  void ShowStatusLine(const std::string& text, StatusLineColour colour);
  void ExStatusCode(std::int32_t code, const std::string& text);
  void SetStatusCode(std::int32_t code);
  void ShowDialog(const std::string& msg, const std::string& caption, std::int32_t style = 0, bool annoying = false);
  // Runs a handler's body; an error that escapes it is shown (or traced) as
  // procedure + " error: " + number + CR LF + text.
  enum class ErrorReport { MessageBox, Dialog, Trace };
  template <typename Body>
  void Guarded(const char* procedure, ErrorReport report, Body&& body) noexcept {
    try {
      body();
    } catch (...) {
      ReportHandlerError(procedure, report);
    }
  }
  void ReportHandlerError(const char* procedure, ErrorReport report) noexcept;

  FormTimer& TimerOf(ControllerTimer timer);
  const FormTimer& TimerOf(ControllerTimer timer) const;
  void Enable(FormTimer& t);
  void Disable(FormTimer& t);
  void SetInterval(FormTimer& t, std::uint32_t ms);

  ControllerPlatform& platform_;
  HostPort& port_;
  config::PluginSettingsRecord& settings_;
  ControllerProgram program_;

  // Declared in the reverse of their release: oTenk last.
  std::unique_ptr<sensor::SensorComponent> oTenk_;
  config::cDevices devices_;
  ImageQueue queue_;
  std::unique_ptr<clsPlugin> Plugin_;
  // The finishing of images, with the working and finished image (leadIMG).
  ImageFinishing finishing_{settings_, *this};
  ExImageCapturedRecord imageRecord_;
  std::string sendingPath_;                     // the raw file of the image being delivered
  enhance::EnhancementLibrary* QXE_ = nullptr;  // only while an image is enhanced

  // Process-wide flags of the controller.
  bool CaptureEnabled_ = false;
  bool ActivationBusy_ = false;
  bool SetupRunning_ = false;   // the setup sequence runs (its dialog loads, shows or is unloaded)
  bool Delivering_ = false;     // pollTimer delivers an image (its dialogs process messages)
  bool ReInitRunning_ = false;  // tmrReInit re-initialises (its waits process messages)
  bool CaptureWanted_ = true;   // cleared by StopCapture, "CAD" and "Abort Capture"
  bool ClosingHardware_ = false;
  bool SensorOpen_ = false;
  std::int16_t HostMissCount_ = 0;
  bool StopRunning_ = false;

  FormTimer tmrAlive_{ControllerTimer::tmrAlive, 20000};
  FormTimer tmrGetStatus_{ControllerTimer::tmrGetStatus, 500};
  FormTimer pollTimer_{ControllerTimer::pollTimer, 250};
  FormTimer tmrReInit_{ControllerTimer::tmrReInit, 250};
  std::int32_t LastSensorNo_ = 0;
  std::int32_t imageCounter_ = 0;

  WindowHandle HostWindow_ = 0;
  WindowHandle OwnerWindow_ = 0;
  WindowHandle OldParent_ = 0;
  WindowHandle MessageOwner_ = 0;

  StatusDisplay statusDisplay_;
  CloseGate gate_;
  std::deque<SensorReport> sensorReports_;
  bool handlingSensorReport_ = false;
  bool loaded_ = false;
  bool released_ = false;
};

}  // namespace qx
