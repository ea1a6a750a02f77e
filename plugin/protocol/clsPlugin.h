#pragma once
// clsPlugin: the plug-in's side of the host connection. It sees the host's messages through the
// subclassed main window, queues every command, handles one per posted work signal, raises an
// event for the controller and sends the reply record. Every status change goes to the host.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin/protocol/command_queue.h"
#include "plugin/protocol/host_port.h"
#include "plugin/protocol/plugin_events.h"
#include "plugin/protocol/records.h"
#include "plugin/protocol/xray_ifc.h"

namespace qx {

// The part of a WM_COPYDATA message the dispatcher reads.
struct CopyDataView {
  std::int32_t Code = 0;
  std::uint32_t CbData = 0;
  const void* Data = nullptr;
};

class clsPlugin {
 public:
  clsPlugin(HostPort& port, const std::string& appTitle, std::uint32_t registeredMessage);
  ~clsPlugin();
  clsPlugin(const clsPlugin&) = delete;
  clsPlugin& operator=(const clsPlugin&) = delete;

  void SetEvents(PluginEvents* events) { events_ = events; }

  std::int32_t StatusCode() const { return status_.StatusCode; }
  void SetStatusCode(std::int32_t statCode) { SetStatus(statCode, SetupActive()); }
  const std::string& StatusInfoStr() const { return statusInfoStr_; }
  void SetStatusInfoStr(const std::string& infoStr) { SetStatus(StatusCode(), SetupActive(), infoStr); }
  void ExStatusCode(std::int32_t statCode, const std::string& infoStr) { SetStatus(statCode, SetupActive(), infoStr); }
  std::int32_t DontChangeStatusCode() const { return qx::DontChangeStatusCode; }
  bool Initialized() const { return initialized_; }
  bool SetupActive() const { return status_.DlgActive != 0; }
  void SetSetupActive(bool dlgActive) { SetStatus(StatusCode(), dlgActive); }
  void SetStatus(std::int32_t statCode, bool dlgActive, const std::optional<std::string>& infStr = std::nullopt);
  WindowHandle HookedHWnd() const { return hookedHWnd_; }
  WindowHandle QX2hWnd() const { return qx2hWnd_; }
  void HookMessages(const std::vector<std::uint32_t>& messageIds);
  void Hook(WindowHandle hWnd, bool registerPlugin);
  void Unhook();
  std::intptr_t SendSettingsAsString(const std::string& aStr);
  void ShowDialog(const std::string& msg, const std::string& caption = "", std::int32_t style = 0,
                  bool annoying = false);
  void Trace(const std::string& msg);
  std::int32_t ActiveSecondsLeft() const { return activeSecondsLeft_; }
  void SetActiveSecondsLeft(std::int32_t secondsLeft);
  // The WM_CLOSE member (named so because windows.h owns the macro WM_CLOSE): posts WM_CLOSE to
  // hWindow when it is not 0, otherwise to the hooked window.
  void WmClose(WindowHandle hWindow = 0);

  // The subclassing window procedure. A non-zero result means the message was taken; 0 sends it
  // on to the previous window procedure. `copyData` is set for WM_COPYDATA.
  std::intptr_t WindowProc(WindowHandle hWnd, std::uint32_t uMsg, std::uintptr_t wParam, std::intptr_t lParam,
                           const CopyDataView* copyData);

  // The image hand-over: the control's bitmap as a TIFF file image behind the image header, to
  // the host. True when the host accepted it; every failure ends in a message dialog. The
  // record's ImageID becomes the plug-in's running image number (1 for the first image).
  bool SendLeadImage(ImageCapturedRecord& record, HandOverImage& control, bool AsFile);
  bool SendLeadImageEx(ExImageCapturedRecord& record, HandOverImage& control, bool AsFile, const std::string& firstText,
                       const std::string& secondText);
  // Numbers and sends a prepared record with a memory block (empty file name) or a file name.
  // The image data are the `size` bytes at `dataOffset` in the block; a block that leaves the
  // record's size in front of them goes to the host itself, with the header written there.
  bool SendImage(ImageCapturedRecord& record, const std::string& fileName, std::unique_ptr<PayloadBlock> block,
                 std::uint32_t size, std::uint32_t dataOffset = 0);
  bool SendImageEx(ExImageCapturedRecord& record, const std::string& fileName, std::unique_ptr<PayloadBlock> block,
                   std::uint32_t size, const std::string& firstText, const std::string& secondText,
                   std::uint32_t dataOffset = 0);
  // A line the hand-over adds to its failure messages (the controller names the raw file the
  // image stays in); empty for none.
  void SetImageNote(const std::string& note) { imageNote_ = note; }
  std::int32_t ImageCounter() const { return imageCounter_; }

  // Records the controller fills before the replies go out.
  InformationRecord& Information() { return information_; }
  CapabilitiesRecord& Capabilities() { return capabilities_; }
  SensorCountRecord& SensorCount() { return sensorCount_; }
  SensorInformationRecord& SensorInformation() { return sensorInformation_; }
  const StatusRecord& Status() const { return status_; }
  // Sends the record as filled to the host's window, unasked (nothing without a host window).
  void SendCapabilities();
  void SendSensorInformation();
  void SendInformation();
  XrayIfc& Ifc() { return ifc_; }
  std::uint32_t RegisteredMessage() const { return registeredMessage_; }

 private:
  std::intptr_t OnRegisteredMessage(std::uintptr_t wParam, std::intptr_t lParam);
  std::intptr_t OnCopyData(std::uintptr_t wParam, const CopyDataView& cd);
  void HandleOneCommand();
  void Handle(const QueuedCommand& c);
  void HandleSetSettings(const QueuedCommand& c);
  // Sends the current status (the extended record when there is a text). A status the host did
  // not take is kept pending and sent again by the retry timer, at the next change or at the
  // next GetStatus, whichever comes first.
  bool SendCurrentStatus(const char* failureTrace);
  void RetryStatus();
  void TraceError(const std::string& text) { Trace("Error:clsPlugin" + text); }
  // The hand-over's steps, shared by both record kinds; `send` numbers and sends the block.
  template <typename Record, typename Send>
  bool SendLeadImageSteps(Record& record, HandOverImage& control, bool AsFile, const char* procedure,
                          const char* const markers[5], Send send);
  void ShowImageDialog(std::int32_t textId, const char* marker, std::int32_t style);

  HostPort& port_;
  XrayIfc ifc_;
  PluginEvents* events_ = nullptr;
  PluginEvents noEvents_;
  CommandQueue queue_;

  WindowHandle hookedHWnd_ = 0;
  WindowHandle qx2hWnd_ = 0;
  bool initialized_ = false;
  std::uint32_t hookedMessage_ = 0;
  StatusRecord status_;
  std::string statusInfoStr_;
  InformationRecord information_;
  SensorCountRecord sensorCount_{0, 0};
  SensorInformationRecord sensorInformation_;
  CapabilitiesRecord capabilities_;
  std::int32_t activeSecondsLeft_ = 0;
  bool secondsLeftSendFailed_ = false;
  bool statusPending_ = false;  // the last status could not be sent
  std::string appTitle_;
  std::int32_t imageCounter_ = 0;  // the last image number handed out
  std::string imageNote_;
  std::uint32_t registeredMessage_ = 0;

  PluginEvents& Events() { return events_ ? *events_ : noEvents_; }
};

}  // namespace qx
