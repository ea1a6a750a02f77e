/*
 * Runs the plug-in side of the host conversation on a subclassed window. WindowProc receives the
 * host's WM_COPYDATA commands; OnCopyData checks and queues each one and posts a work signal to
 * the plug-in's own window. Each signal arrives as the registered message, and OnRegisteredMessage
 * then takes one command off the queue and passes it through HandleOneCommand and Handle to
 * Events(), with the answers sent through ifc_. initialized_, qx2hWnd_ (the host's window) and
 * hookedHWnd_ (the plug-in's window) gate every step. Status sends that fail are retried on a
 * timer, and image hand-overs turn a bitmap into a message block stamped with a running image id.
 */
#include "plugin/protocol/clsPlugin.h"

#include <cstring>
#include <exception>

#include "plugin/protocol/names.h"
#include "plugin/protocol/settings_block.h"
#include "common/text/ansi.h"

namespace qx {

namespace {

// A linear search, so the order of the codes does not matter.
bool IsOneOf(std::int32_t code, std::initializer_list<std::int32_t> codes) {
  for (std::int32_t c : codes)
    if (c == code) return true;
  return false;
}

// Commands the host may send; anything else is refused at once.
bool IsAcceptedCommand(std::int32_t code) {
  return IsOneOf(code, {cmd::InitializePlugin, cmd::ShutdownPlugin, cmd::GetInformation, cmd::GetCapabilities,
                        cmd::GetStatus, cmd::ActivateSetup, cmd::GetSettings, cmd::SetSettings, cmd::ActivateCapture,
                        cmd::ImageStored, cmd::StopCapture, cmd::GetSensorCount, cmd::GetSensorInformation});
}

std::string Decimal(long long v) { return std::to_string(v); }

}  // namespace

// port_ is kept by reference, so the HostPort must outlive this object; the queue also allocates
// its command blocks through it.
clsPlugin::clsPlugin(HostPort& port, const std::string& appTitle, std::uint32_t registeredMessage)
    : port_(port),
      ifc_(port),
      queue_([&port](std::uint32_t size) { return port.AllocateBlock(size); }),
      registeredMessage_(registeredMessage) {
  appTitle_ = appTitle;
  // These size fields are set again in Handle just before each answer is sent.
  sensorInformation_.cbSize = 0;
  Trace("clsPlugin: Class_Initialize:App:" + appTitle);
  information_.cbSize = 336;
  information_.Reserved = 0;
  capabilities_.cbSize = 20;
}

clsPlugin::~clsPlugin() {
  try {
    // Cleared first, so a hooked message that arrives during teardown is no longer passed to
    // Events().
    hookedMessage_ = 0;
    if (hookedHWnd_ != 0) {
      // The host is told UnInitialized only after a completed InitializePlugin with a known host
      // window. Unhook then stops any status retry and removes the subclass.
      if (initialized_ && qx2hWnd_ != 0) {
        status_.StatusCode = status::UnInitialized;
        ifc_.SendStatus(qx2hWnd_, hookedHWnd_, status_);
      }
      Unhook();
    }
    Trace("clsPlugin: Class_Terminate");
  } catch (...) {
    // Destruction must not throw; tracing already swallows its own failures.
  }
}

// Every trace goes both to the port's trace and to the TraceEvt event.
void clsPlugin::Trace(const std::string& msg) {
  port_.WriteTrace(msg);
  Events().TraceEvt(msg);
}

void clsPlugin::HookMessages(const std::vector<std::uint32_t>& messageIds) {
  // Only the first id is kept. An empty list stores 0, which WindowProc never matches.
  hookedMessage_ = messageIds.empty() ? 0 : messageIds.front();
}

void clsPlugin::Hook(WindowHandle hWnd, bool registerPlugin) {
  // A second Hook while already hooked is ignored, even for another window; Unhook must come
  // first.
  if (hookedHWnd_ != 0) return;
  hookedHWnd_ = hWnd;
  port_.Subclass(hWnd, this);
  if (registerPlugin) ifc_.BroadcastRegisterPlugIn(hookedHWnd_);
}

void clsPlugin::Unhook() {
  if (hookedHWnd_ == 0) return;
  // The retry timer's WM_TIMER reaches this object through the subclass, so the timer is stopped
  // before the subclass goes.
  if (statusPending_) port_.StopStatusRetry(hookedHWnd_);
  statusPending_ = false;
  port_.Unsubclass(hookedHWnd_);
  hookedHWnd_ = 0;
}

void clsPlugin::ShowDialog(const std::string& msg, const std::string& caption, std::int32_t style, bool annoying) {
  port_.ShowDialog(msg, caption, style, annoying);
}

void clsPlugin::SendCapabilities() {
  if (qx2hWnd_ != 0) ifc_.SendCapabilities(qx2hWnd_, hookedHWnd_, capabilities_);
}

void clsPlugin::SendSensorInformation() {
  if (qx2hWnd_ != 0) ifc_.SendSensorInformation(qx2hWnd_, hookedHWnd_, sensorInformation_);
}

void clsPlugin::SendInformation() {
  if (qx2hWnd_ != 0) ifc_.SendInformation(qx2hWnd_, hookedHWnd_, information_);
}

void clsPlugin::WmClose(WindowHandle hWindow) {
  // With a zero handle the plug-in's own hooked window is closed; with neither handle nothing is
  // posted.
  const WindowHandle target = hWindow != 0 ? hWindow : hookedHWnd_;
  if (target != 0) port_.PostClose(target);
}

void clsPlugin::SetStatus(std::int32_t statCode, bool dlgActive, const std::optional<std::string>& infStr) {
  // DontChangeStatusCode is a veto value for the event handlers and is never stored as a status.
  if (statCode == qx::DontChangeStatusCode) {
    TraceError(":SetStatus:Me.DontChangeStatusCode");
    return;
  }
  // A new code drops the old info text unless one is passed. For example, Idle with text "x"
  // followed by SetStatus(Active, false, nullopt) clears the text and counts as a change.
  if (statCode != status_.StatusCode) statusInfoStr_.clear();
  // dlgActive is compared with SetupActive() before status_.DlgActive is stored; the event also
  // reports SetupActive().
  bool changed = statCode != status_.StatusCode || dlgActive != SetupActive();
  if (infStr && *infStr != statusInfoStr_) {
    statusInfoStr_ = *infStr;
    changed = true;
  }
  if (!changed) return;
  status_.StatusCode = statCode;
  status_.DlgActive = ToBool16(dlgActive);
  Events().StatusChange(status_.StatusCode, SetupActive(), statusInfoStr_);
  // Once unhooked (the unload) the plug-in is out of the conversation: a late sensor report
  // must not tell the host anything after "UnInitialized".
  if (initialized_ && hookedHWnd_ != 0) SendCurrentStatus("Error: clsPlugin.SetStatus(), ");
}

// A non-empty info text is sent in the extended record, converted to UTF-16; otherwise the plain
// record is sent. A success stops any running retry. A failure starts the timer only if none is
// pending, so repeated failures never restart it. A null prefix keeps failures untraced.
bool clsPlugin::SendCurrentStatus(const char* failurePrefix) {
  bool sent = false;
  if (!statusInfoStr_.empty()) {
    const auto rec = MakeExStatusRecord(status_.StatusCode, SetupActive(), AnsiToUtf16(statusInfoStr_));
    sent = ifc_.ExSendStatus(qx2hWnd_, hookedHWnd_, rec) != 0;
    if (!sent && failurePrefix) Trace(std::string(failurePrefix) + "ExSendStatus failed.");
  } else {
    sent = ifc_.SendStatus(qx2hWnd_, hookedHWnd_, status_) != 0;
    if (!sent && failurePrefix) Trace(std::string(failurePrefix) + "SendStatus failed.");
  }
  if (sent) {
    if (statusPending_) port_.StopStatusRetry(hookedHWnd_);
    statusPending_ = false;
  } else if (!statusPending_) {
    statusPending_ = true;
    port_.StartStatusRetry(hookedHWnd_, kStatusRetryMs);
  }
  return sent;
}

void clsPlugin::RetryStatus() {
  // A timer tick with nothing pending just stops the timer.
  if (!statusPending_) {
    port_.StopStatusRetry(hookedHWnd_);
    return;
  }
  // A host that is gone is left to the controller's watchdog; a new host asks for the status.
  if (!initialized_ || qx2hWnd_ == 0 || !port_.IsWindow(qx2hWnd_)) {
    statusPending_ = false;
    port_.StopStatusRetry(hookedHWnd_);
    return;
  }
  // A run of failures is traced once, when the first send failed; the timer keeps trying.
  if (SendCurrentStatus(nullptr)) Trace(std::string("clsPlugin: status sent again: ") + StatusName(status_.StatusCode));
}

void clsPlugin::SetActiveSecondsLeft(std::int32_t secondsLeft) {
  // Values below -1 become -1, and an unchanged value is not sent again. The value is stored even
  // when the send fails, so that value is not retried.
  if (secondsLeft < -1) secondsLeft = -1;
  if (secondsLeft == activeSecondsLeft_) return;
  const std::int32_t previous = activeSecondsLeft_;
  activeSecondsLeft_ = secondsLeft;
  if (ifc_.SendSecondsLeft(qx2hWnd_, hookedHWnd_, secondsLeft) != 0) {
    secondsLeftSendFailed_ = false;
    // Traces are limited to the end of a countdown and to the first value after -1 or 0. For
    // example, from -1 a count of 30, 29 ... 6, 5 ... 0 traces 30 and then 5 down to 0.
    if (secondsLeft < 6 || previous < 1) Trace("clsPlugin.ActiveSecondsLeft.Let=" + Decimal(secondsLeft));
  } else if (!secondsLeftSendFailed_) {
    Trace("Error: clsPlugin.ActiveSecondsLeft.Let, SendMessage failed.");
    // A run of failed sends is traced once; the next success re-arms the trace.
    secondsLeftSendFailed_ = true;
  }
}

// Returns 0 when not initialized or when no block could be built; otherwise it returns the host's
// answer to the settings message.
std::intptr_t clsPlugin::SendSettingsAsString(const std::string& aStr) {
  if (!initialized_) {
    TraceError(std::string(":SendSettingsAsString ") + ":UN-initialized , when SendSetupH(.. was called.");
    return 0;
  }
  std::uint32_t size = 0;
  auto block = ifc_.MakeSettingsBlock(aStr, size);
  if (!block) return 0;
  return ifc_.SendSettings(qx2hWnd_, hookedHWnd_, block.get(), size, true);
}

std::intptr_t clsPlugin::WindowProc(WindowHandle /*hWnd*/, std::uint32_t uMsg, std::uintptr_t wParam,
                                    std::intptr_t lParam, const CopyDataView* copyData) {
  try {
    // Checks run in order: the registered message, WM_COPYDATA, the hooked message, the retry
    // timer, then WM_SYSCOMMAND. A registered or hooked id of 0 never matches.
    if (uMsg == registeredMessage_ && registeredMessage_ != 0) return OnRegisteredMessage(wParam, lParam);
    if (uMsg == kWmCopyData) return copyData ? OnCopyData(wParam, *copyData) : 0;
    std::intptr_t result = 0;
    if (uMsg == hookedMessage_ && hookedMessage_ != 0) {
      // The event handler sets result by reference. Leaving it at 0 lets the hook pass the message
      // on to the window's own procedure.
      Events().HookedMessage(uMsg, wParam, lParam, result);
      return result;
    }
    if (uMsg == kWmTimer && wParam == kStatusRetryTimerId) {
      RetryStatus();
      // Returning -1 keeps the retry timer's tick away from the window's own procedure.
      return -1;
    }
    if (uMsg == kWmSysCommand) {
      Events().WmSysCommand(wParam, lParam, result);
      return result;
    }
  } catch (const XrayIfcError& e) {
    TraceError(":Error " + Decimal(e.Number()) + " " + e.what());
  } catch (const std::exception& e) {
    TraceError(std::string(":") + e.what());
  } catch (...) {
    TraceError(":unexpected error");
  }
  return 0;
}

std::intptr_t clsPlugin::OnRegisteredMessage(std::uintptr_t wParam, std::intptr_t lParam) {
  // A work signal is the registered message posted by OnCopyData, with wParam set to the plug-in's
  // own window. Each signal runs at most one queued command.
  if (wParam == hookedHWnd_ && wParam != 0 && lParam == kWorkSignalLParam) {
    HandleOneCommand();
    return -1;
  }
  if (lParam != kEnumerateLParam) return 0;
  // An enumerate request must name a live window whose handle fits in 32 bits. The plug-in then
  // broadcasts its registration again and reports both steps as events.
  if (!port_.IsWindow(static_cast<WindowHandle>(wParam)) || wParam > 0xffffffffu) {
    TraceError(":Invalid window handle, when received:" + CommandLabel(cmd::EnumeratePlugIns));
    return 0;
  }
  Events().EnumeratePlugins(cmd::EnumeratePlugIns);
  ifc_.BroadcastRegisterPlugIn(hookedHWnd_);
  Events().RegisterPlugin(cmd::RegisterPlugIn);
  return -1;
}

std::intptr_t clsPlugin::OnCopyData(std::uintptr_t wParam, const CopyDataView& cd) {
  // Commands are only checked and queued here, and -1 is returned. They run later from the posted
  // work signal, not inside this WM_COPYDATA handling.
  const std::uint32_t cbData = cd.Data != nullptr ? cd.CbData : 0;  // no bytes arrived without data
  // Once initialized, only the known host window may send commands.
  if (initialized_ && wParam != qx2hWnd_ && qx2hWnd_ != 0) {
    TraceError(":invalid caller (wParam <> mvarQX2hWnd)");
    return 0;
  }
  // Before initialization the host's handle comes from a 4-byte InitializePlugin payload; any
  // other size leaves it 0 and the command is refused. Storing it here lets HandleOneCommand's
  // sender check pass.
  if (!initialized_ && cd.Code == cmd::InitializePlugin) {
    qx2hWnd_ = 0;
    if (cbData == 4) std::memcpy(&qx2hWnd_, cd.Data, 4);
    if (qx2hWnd_ == 0 || !port_.IsWindow(qx2hWnd_)) {
      TraceError(":invalid window handle in: clsPlugin.InitializePlugin command");
      qx2hWnd_ = 0;
      return 0;
    }
  }
  if (!IsAcceptedCommand(cd.Code)) {
    TraceError(":Unknown command(dwData): " + Decimal(cd.Code) + " cbData=" + Decimal(cd.CbData));
    return 0;
  }
  // If the queue refuses the command, it is dropped and the sender gets 0.
  if (!queue_.Put(static_cast<WindowHandle>(wParam), cd.Code, cd.Data, cbData)) {
    TraceError(":Command FIFO full.");
    return 0;
  }
  std::uint32_t error = 0;
  // A failed post is only traced and -1 is still returned; the command waits in the queue for a
  // later signal.
  if (!port_.PostWorkSignal(hookedHWnd_, error)) TraceError(":No: " + Decimal(error) + " when PostMessage.");
  return -1;
}

void clsPlugin::HandleOneCommand() {
  if (queue_.Empty()) return;
  const QueuedCommand c = queue_.Take();
  const std::string label = CommandLabel(c.Code);

  // The payload must be 4 bytes, except for SetSettings, and the sender must be the host. For
  // example, GetStatus from host H must carry H itself. ActivateCapture, ImageStored and
  // GetSensorInformation carry a value instead, and SetSettings carries the settings block.
  bool valid = c.Code == cmd::SetSettings || c.CbData == 4;
  if (!valid) TraceError(":invalid data-size, " + label);
  if (valid) {
    if (c.Sender != qx2hWnd_) {
      TraceError(":invalid wParam(" + Decimal(c.Sender) + ")(window handle) " + label);
      valid = false;
    }
    if (!IsOneOf(c.Code, {cmd::SetSettings, cmd::ActivateCapture, cmd::ImageStored, cmd::GetSensorInformation}) &&
        c.Payload32() != qx2hWnd_) {
      TraceError("invalid lpData(" + Decimal(c.Payload32()) + ")(window handle) " + label);
      valid = false;
    }
  }
  if (!valid) return;
  // Before initialization only InitializePlugin is carried out.
  if (c.Code != cmd::InitializePlugin && !initialized_) {
    TraceError(":Not initialized, when received:" + label);
    return;
  }
  Handle(c);
}  // the payload copy is released with `c`

void clsPlugin::Handle(const QueuedCommand& c) {
  const std::int32_t code = c.Code;
  const std::int32_t payload = static_cast<std::int32_t>(c.Payload32());
  switch (code) {
    case cmd::InitializePlugin:
      // A second InitializePlugin from the host is refused and the state stays as it is.
      if (initialized_) {
        TraceError(":Already initialized, when received:" + CommandLabel(code));
        return;
      }
      initialized_ = true;
      SetStatusCode(status::Idle);
      Events().InitializePlugin(code);
      return;
    case cmd::ShutdownPlugin: {
      std::int32_t newStatusCode = 0;
      Events().ShutdownPlugin(code, newStatusCode);
      // The handler can return DontChangeStatusCode to stay initialized. Otherwise the status is
      // set while the host handle is still known, and only then is the host forgotten.
      if (newStatusCode != qx::DontChangeStatusCode) {
        SetStatusCode(newStatusCode);
        qx2hWnd_ = 0;
        initialized_ = false;
      }
      return;
    }
    case cmd::GetInformation:
      Events().GetInformation(code);
      // These fields are reset after the event, so a handler cannot change them before the answer
      // goes out.
      information_.Reserved = 0;
      information_.cbSize = 336;
      ifc_.SendInformation(qx2hWnd_, hookedHWnd_, information_);
      return;
    case cmd::GetCapabilities:
      Events().GetCapabilities(code);
      capabilities_.cbSize = 20;
      ifc_.SendCapabilities(qx2hWnd_, hookedHWnd_, capabilities_);
      return;
    case cmd::GetStatus:
      Events().GetStatus(code);
      // Answering through SendCurrentStatus also starts the retry timer if the send fails.
      SendCurrentStatus("Error: clsPlugin.cmdGetStatus(), ");
      return;
    case cmd::ActivateSetup: Events().ActivateSetup(code); return;
    case cmd::GetSettings: Events().GetSettings(code); return;
    case cmd::SetSettings: HandleSetSettings(c); return;
    case cmd::ActivateCapture: {
      // Active and Idle are only default replies; the handler may change them or veto the change
      // with DontChangeStatusCode.
      std::int32_t newStatusCode = status::Active;
      Events().ActivateCapture(code, payload, newStatusCode);
      if (newStatusCode != qx::DontChangeStatusCode) SetStatusCode(newStatusCode);
      return;
    }
    case cmd::ImageStored: Events().ImageStored(code, payload); return;
    case cmd::StopCapture: {
      std::int32_t newStatusCode = status::Idle;
      Events().StopCapture(code, newStatusCode);
      if (newStatusCode != qx::DontChangeStatusCode) SetStatusCode(newStatusCode);
      return;
    }
    case cmd::GetSensorCount:
      Events().GetSensorCount(code);
      sensorCount_.cbSize = 8;
      ifc_.SendSensorCount(qx2hWnd_, hookedHWnd_, sensorCount_);
      return;
    case cmd::GetSensorInformation: {
      std::int32_t sensorNo = payload;
      Events().GetsensorInformation(code, sensorNo);
      sensorInformation_.cbSize = 220;
      ifc_.SendSensorInformation(qx2hWnd_, hookedHWnd_, sensorInformation_);
      return;
    }
    default: TraceError(":Unhandled function: " + CommandLabel(code));
  }
}

void clsPlugin::HandleSetSettings(const QueuedCommand& c) {
  const std::string label = CommandLabel(c.Code);
  // The header and the text are read from the copied bytes. Only Kind 0, a string setting, reaches
  // the event.
  const auto header = ReadSettingsHeader(c.Payload(), c.CopiedBytes);
  if (!header) {
    TraceError(":Retrieving settings when received:" + label);
    return;
  }
  if (header->Kind != 0) {
    TraceError(":Stream-settings are unsupported when received:" + label);
    return;
  }
  const auto text = ReadSettingsText(c.Payload(), c.CopiedBytes);
  if (!text) {
    TraceError(":Retrieving string-settings when received:" + label);
    return;
  }
  Events().SetSettingsAsString(c.Code, *text);
}

// ---------------------------------------------------------------------------------------------
// The image hand-over

namespace {

// These are text ids looked up through port_.Text for the hand-over dialogs.
constexpr std::int32_t kNotInitializedImageText = 2100;
constexpr std::int32_t kImageDialogLineText = 2110;
constexpr std::int32_t kNoBitmapText = 2120;
constexpr std::int32_t kNoSizeText = 2130;
constexpr std::int32_t kConversionFailedText = 2140;
constexpr std::int32_t kHostRefusedText = 2150;

// Puts the remembered mouse pointer back however the hand-over ends.
class WaitCursor {
 public:
  // The wait cursor is shown on construction and the previous cursor is restored on destruction,
  // also on early returns and exceptions.
  explicit WaitCursor(HostPort& port) : port_(port), previous_(port.ShowWaitCursor()) {}
  ~WaitCursor() { port_.RestoreCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HostPort& port_;
  std::uintptr_t previous_;
};

// The markers that tell the dialogs' sites apart, in step order: not initialised, no bitmap,
// no size, conversion failed, host answered 0.
const char* const kLeadImageMarkers[5] = {" clsPlugin.SendLeadImage()", "clsPugin.SendLeadImage()",
                                          " clsPugin.SendLeadImage()", " clsPlugin.SendLeadImage()",
                                          " clsPlugin.SendLeadImage()"};
const char* const kLeadImageExMarkers[5] = {" clsPlugin.SendLeadImageEx()", "clsPugin.SendLeadImageEx()",
                                            " clsPugin.SendLeadImageEx()", " clsPlugin.SendLeadImageEx()",
                                            " clsPlugin.SendLeadImageex()"};

// These let one template pass the ImageCapturedRecord part of either record type to
// LeadImageToMemory.
ImageCapturedRecord& BaseOf(ImageCapturedRecord& r) { return r; }
ImageCapturedRecord& BaseOf(ExImageCapturedRecord& r) { return r.Base; }

}  // namespace

void clsPlugin::ShowImageDialog(std::int32_t textId, const char* marker, std::int32_t style) {
  // The dialog text is the step's message, the common line with the site's marker and, if set,
  // imageNote_.
  std::string text = port_.Text(textId) + "\r\n" + port_.Text(kImageDialogLineText) + marker;
  if (!imageNote_.empty()) text += "\r\n" + imageNote_;
  ShowDialog(text, appTitle_, style, true);
}

template <typename Record, typename Send>
bool clsPlugin::SendLeadImageSteps(Record& record, HandOverImage& control, bool AsFile, const char* procedure,
                                   const char* const markers[5], Send send) {
  // Steps run in order, and each failing step shows its own dialog with its marker and returns
  // false. AsFile=true throws instead and is reported by the catch below.
  const WaitCursor hourglass(port_);
  try {
    if (!initialized_) {
      ShowImageDialog(kNotInitializedImageText, markers[0], 1);
      return false;
    }
    if (AsFile)
      throw XrayIfcError(-1, " Invalid value: AsFile=TRUE (unsupported)", std::string("clsPlugin.") + procedure);
    if (!control.HasBitmap()) {
      ShowImageDialog(kNoBitmapText, markers[1], 1);
      return false;
    }
    if (control.Width() == 0 || control.Height() == 0) {
      ShowImageDialog(kNoSizeText, markers[2], 0);
      return false;
    }
    std::unique_ptr<PayloadBlock> block;
    std::uint32_t size = 0;
    // The TIFF is written behind room for this record's header: the block is the message.
    if (!ifc_.LeadImageToMemory(BaseOf(record), block, size, control, sizeof(Record))) {
      ShowImageDialog(kConversionFailedText, markers[3], 0);
      return false;
    }
    if (!send(std::move(block), size)) {
      ShowImageDialog(kHostRefusedText, markers[4], 0);
      return false;
    }
    return true;
  } catch (const XrayIfcError& e) {
    ShowDialog("Error: " + Decimal(e.Number()) + "\r\n" + e.what() + "\r\n\r\n(Source:" + e.Source() +
                   ")\r\nIn: clsPlugin." + procedure,
               appTitle_, 0, true);
  } catch (const std::exception& e) {
    ShowDialog(std::string("Error: 7\r\n") + e.what() + "\r\n\r\n(Source:clsPlugin)\r\nIn: clsPlugin." + procedure,
               appTitle_, 0, true);
  }
  return false;
}

bool clsPlugin::SendLeadImage(ImageCapturedRecord& record, HandOverImage& control, bool AsFile) {
  // Lead images are sent with an empty file name.
  return SendLeadImageSteps(record, control, AsFile, "SendLeadImage()", kLeadImageMarkers,
                            [&](std::unique_ptr<PayloadBlock> block, std::uint32_t size) {
                              return SendImage(record, "", std::move(block), size, sizeof(record));
                            });
}

bool clsPlugin::SendLeadImageEx(ExImageCapturedRecord& record, HandOverImage& control, bool AsFile,
                                const std::string& firstText, const std::string& secondText) {
  return SendLeadImageSteps(record, control, AsFile, "SendLeadImageEx()", kLeadImageExMarkers,
                            [&](std::unique_ptr<PayloadBlock> block, std::uint32_t size) {
                              return SendImageEx(record, "", std::move(block), size, firstText, secondText,
                                                 sizeof(record));
                            });
}

bool clsPlugin::SendImage(ImageCapturedRecord& record, const std::string& fileName, std::unique_ptr<PayloadBlock> block,
                          std::uint32_t size, std::uint32_t dataOffset) {
  // When not initialized, false is returned without using an id. Otherwise the counter advances
  // even if the host then answers 0.
  if (!initialized_) return false;
  record.ImageID = ++imageCounter_;
  // The block stays alive for the send and is freed when this function returns.
  const std::intptr_t result =
      ifc_.SendImageCaptured(qx2hWnd_, hookedHWnd_, record, fileName, block.get(), size, dataOffset);
  return result != 0;  // the caller's block goes here
}

bool clsPlugin::SendImageEx(ExImageCapturedRecord& record, const std::string& fileName,
                            std::unique_ptr<PayloadBlock> block, std::uint32_t size, const std::string& firstText,
                            const std::string& secondText, std::uint32_t dataOffset) {
  // Same rules as SendImage, with the two extra texts passed on to the extended message.
  if (!initialized_) return false;
  record.Base.ImageID = ++imageCounter_;
  const std::intptr_t result = ifc_.SendImageCapturedEx(qx2hWnd_, hookedHWnd_, record, fileName, block.get(), size,
                                                        firstText, secondText, dataOffset);
  return result != 0;
}

}  // namespace qx
