#pragma once
// What the acquisition controller (frmMain) needs of the program around it, in four roles:
//   MainWindowView      its window, the window that owns it, placement, parenting, the status line;
//   TimersAndWaits      four timers, waits that keep processing messages, a monotonic clock;
//   UserMessages        messages to the user, the language, the debug log and the trace channel;
//   ControllerServices  factories (sensor component, enhancement library), settings, files of the
//                       data folder, the setup dialog, the device notifier, process-wide steps.
// The Windows program implements all four with the main window (MainWindow); the controller's
// tests implement them with a recording fake whose waits run what the test scripts.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/enhance/enhancement_library.h"
#include "outside/image/capture_time.h"
#include "outside/sensor/sensor_component.h"
#include "plugin/config/devices.h"
#include "plugin/protocol/protocol_types.h"

namespace qx {

// The controller's timers; each has its own interval and is started and stopped on its own.
enum class ControllerTimer { tmrAlive, tmrGetStatus, pollTimer, tmrReInit };

// What the status display shows for one status (see frmMain::Plugin_StatusChange).
struct StatusDisplay {
  bool ScanEnabled = false;  // cmdScan
  bool StartCapture = false;
  bool Setup = false;
  bool AbortCapture = false;
};

enum class StatusLineColour { Red, ButtonText };

enum class MessageIcon { Information, Exclamation };

// A file of the data folder, for the clean-up of old raw images.
struct DataFile {
  std::string Path;
  double AgeDays = 0;  // since its last change
};

// What the setup dialog's modal run ended with.
struct SetupDialogOutcome {
  bool PressedOK = false;       // closed with OK; the settings are saved
  bool VisibleChanged = false;  // OK changed the Visible setting
};

// Sizes and positions in twips, as the settings store them.
struct TwipsPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

// The main window and the hidden window that owns it.
class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
  virtual WindowHandle MainWindowHandle() = 0;
  virtual WindowHandle OwnerWindowHandle() = 0;
  virtual bool IsWindow(WindowHandle window) = 0;
  virtual bool IsMainWindowVisible() = 0;
  virtual void ShowMainWindow(bool visible) = 0;
  virtual void SetMainWindowTopmost(bool topmost) = 0;
  virtual void SetMainWindowCaption(const std::string& caption) = 0;
  virtual TwipsPoint ScreenSize() = 0;
  virtual TwipsPoint MainWindowSize() = 0;
  virtual TwipsPoint MainWindowPosition() = 0;
  virtual void MoveMainWindow(TwipsPoint topLeft) = 0;
  // Makes `window` a child (WS_CHILD) of `parent`; returns the parent it had (the desktop for
  // a top-level window), 0 when it could not be done.
  virtual WindowHandle MakeChildOf(WindowHandle window, WindowHandle parent) = 0;
  // Puts `window` back under `oldParent` with the style it had before MakeChildOf.
  virtual void PutBack(WindowHandle window, WindowHandle oldParent) = 0;
  // The status line, the state of the pop-up menu's items and of the scan button.
  virtual void SetStatusLine(const std::string& text, StatusLineColour colour) = 0;
  virtual void SetStatusDisplay(const StatusDisplay& display) = 0;
  // The main window's texts in the current language.
  virtual void TranslateMainWindow() = 0;
  // Ends the program's message loop once the current message has been handled.
  virtual void DestroyMainWindow() = 0;
};

// Timers, and waits that let messages through.
class TimersAndWaits {
 public:
  virtual ~TimersAndWaits() = default;
  // A started timer ticks every `intervalMs` until it is stopped.
  virtual void StartTimer(ControllerTimer timer, std::uint32_t intervalMs) = 0;
  virtual void StopTimer(ControllerTimer timer) = 0;
  // Each wait processes the window messages that arrive meanwhile, so host commands, timer
  // ticks and sensor events may be handled inside it.
  virtual void DoEvents() = 0;                 // the messages waiting now, once
  virtual void PumpFor(std::uint32_t ms) = 0;  // messages for at most `ms`
  virtual void WaitSeconds(std::int32_t seconds) = 0;
  virtual std::uint64_t TickMs() = 0;  // a monotonic clock
  // Makes the outermost message loop look at the close gate soon (a close that arrived as a
  // sent message is handled without the loop seeing a message of its own).
  virtual void WakeMessageLoop() = 0;
};

// What the user and the developer are told.
class UserMessages {
 public:
  virtual ~UserMessages() = default;
  virtual void TimedMessage(const std::string& text, const std::string& caption, std::int32_t style, WindowHandle owner,
                            std::uint32_t displayMs) = 0;
  // Modal: it processes messages until the user closes it.
  virtual void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                              WindowHandle owner) = 0;
  // The window that owns message boxes and dialogs (the host's window once it has connected).
  virtual void SetMessageOwner(WindowHandle owner) = 0;
  // Closes the program's other windows (message dialogs, the About box, message boxes). With
  // `traceDangling` each window still loaded is named on the trace channel.
  virtual void UnloadOtherWindows(bool traceDangling) = 0;
  // The language: load a table (texts show their numbers in translation mode), look a text up.
  virtual void LoadLanguage(const std::string& language, bool translationMode) = 0;
  virtual std::string GetText(std::int32_t id) = 0;
  // The debug log (and status box) and the trace channel.
  virtual void LogStatus(const std::string& text) = 0;
  virtual bool DebugLogOpen() = 0;
  virtual void CloseDebugLog() = 0;
  virtual void WriteTrace(const std::string& text) = 0;
};

// Factories, settings, files and the process-wide steps of the start and the end.
class ControllerServices {
 public:
  virtual ~ControllerServices() = default;
  // The settings: load them (returns what the load had to work around) and save them.
  virtual std::vector<std::string> LoadSettings() = 0;
  virtual void SaveSettings() = 0;

  // The sensor access component and what the sensor-list build needs besides it.
  virtual std::unique_ptr<sensor::SensorComponent> CreateSensorComponent(bool simulate) = 0;
  virtual config::SensorListHost& SensorListHost() = 0;
  // The enhancement library, made afresh for every image (its parameters live in the registry
  // below the plug-in's key).
  virtual std::unique_ptr<enhance::EnhancementLibrary> CreateEnhancer(const std::string& pluginKey) = 0;
  // The local date and time now.
  virtual image::CaptureTime Now() = 0;

  // The files directly in `folder`, and removing one (read-only ones too); false when it stays.
  virtual std::vector<DataFile> ListDataFiles(const std::string& folder) = 0;
  virtual bool DeleteDataFile(const std::string& path) = 0;
  // A small text file of the data folder, a line at a time (the record of delivered images):
  // read (empty when missing), written whole, or one line appended. False when it could not be
  // written.
  virtual std::vector<std::string> ReadTextLines(const std::string& path) = 0;
  virtual bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines) = 0;
  virtual bool AppendTextLine(const std::string& path, const std::string& line) = 0;

  // The setup dialog: loading it fills it from the settings and a fresh enumeration of the
  // sensors and marks the dispatcher's setup active (false when it could not be made); showing
  // it is modal and, after OK, copies the values back into the settings and saves them;
  // unloading it ends the setup (a dialog not loaded is ignored).
  virtual bool LoadSetupDialog() = 0;
  virtual SetupDialogOutcome ShowSetupDialog() = 0;
  virtual void UnloadSetupDialog() = 0;
  // The enhancement library's settings dialog for device 0 over `owner`, modal.
  virtual void ShowEnhancementSettingsDialog(enhance::EnhancementLibrary& library, const std::string& title,
                                             WindowHandle owner, bool keepOnTop) = 0;
  // The notifier of device arrivals and removals (SysInfo_DeviceArrival ...), from the start-up
  // to the unload.
  virtual void CreateDeviceNotifier() = 0;
  virtual void ReleaseDeviceNotifier() = 0;

  virtual void MakeProgramFolderCurrent() = 0;
  virtual void ReleaseDialogService() = 0;
  virtual void SwitchOffCriticalErrorBoxes() = 0;
};

// Everything the controller needs, as one object.
class ControllerPlatform : public MainWindowView,
                           public TimersAndWaits,
                           public UserMessages,
                           public ControllerServices {};

}  // namespace qx
