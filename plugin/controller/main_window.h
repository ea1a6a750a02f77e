#pragma once
// MainWindow: the plug-in's main window on Windows and everything the controller needs of the
// window system (ControllerPlatform). It owns the hidden top-level window that owns the main
// window (the window re-parented under the host's window), the main window with its buttons,
// status line and status box, the pop-up menu, the controller's four timers, the DialogService
// and the sensor-list services, the setup dialog's session and the device-change notifier.
// Messages go to the controller (frmMain); nothing is released
// from inside a message: a close only marks the controller for unloading.
#include <windows.h>

#include <memory>
#include <string>

#include "common/win/handles.h"
#include "common/win/window.h"
#include "outside/dialog_service/dialog_service.h"
#include "outside/sensor/sensor_claim_win32.h"
#include "plugin/config/sensor_list_win32.h"
#include "plugin/config/setup_host.h"
#include "plugin/config/setup_session.h"
#include "plugin/controller/CSysInfoDevice.h"
#include "plugin/controller/controller_platform.h"
#include "plugin/controller/program_info.h"

namespace qx {

class frmMain;

class MainWindow : public ControllerPlatform, private win::Window, private config::SetupHost, private SysInfoEvents {
 public:
  MainWindow(HINSTANCE instance, ProgramInfo program);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the owner window, the main window (hidden) and the DialogService; false when the
  // windows cannot be made.
  bool Create();
  // The controller that gets the window's messages (null: none).
  void Attach(frmMain* form) { form_ = form; }
  const ProgramInfo& Program() const { return program_; }
  using win::Window::Handle;

  // ControllerPlatform
  WindowHandle MainWindowHandle() override;
  WindowHandle OwnerWindowHandle() override;
  bool IsWindow(WindowHandle window) override;
  bool IsMainWindowVisible() override;
  void ShowMainWindow(bool visible) override;
  void SetMainWindowTopmost(bool topmost) override;
  void SetMainWindowCaption(const std::string& caption) override;
  TwipsPoint ScreenSize() override;
  TwipsPoint MainWindowSize() override;
  TwipsPoint MainWindowPosition() override;
  void MoveMainWindow(TwipsPoint topLeft) override;
  WindowHandle MakeChildOf(WindowHandle window, WindowHandle parent) override;
  void PutBack(WindowHandle window, WindowHandle oldParent) override;
  void SetStatusLine(const std::string& text, StatusLineColour colour) override;
  void SetStatusDisplay(const StatusDisplay& display) override;
  void StartTimer(ControllerTimer timer, std::uint32_t intervalMs) override;
  void StopTimer(ControllerTimer timer) override;
  void DoEvents() override;
  void PumpFor(std::uint32_t ms) override;
  void WaitSeconds(std::int32_t seconds) override;
  std::uint64_t TickMs() override;
  void TimedMessage(const std::string& text, const std::string& caption, std::int32_t style, WindowHandle owner,
                    std::uint32_t displayMs) override;
  void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                      WindowHandle owner) override;
  void SetMessageOwner(WindowHandle owner) override;
  void UnloadOtherWindows(bool traceDangling) override;
  void LoadLanguage(const std::string& language, bool translationMode) override;
  std::string GetText(std::int32_t id) override;
  void TranslateMainWindow() override;
  void LogStatus(const std::string& text) override;
  bool DebugLogOpen() override;
  void CloseDebugLog() override;
  void WriteTrace(const std::string& text) override;
  std::vector<std::string> LoadSettings() override;
  void SaveSettings() override;
  std::unique_ptr<sensor::SensorComponent> CreateSensorComponent(bool simulate) override;
  config::SensorListHost& SensorListHost() override { return sensorListHost_; }
  std::unique_ptr<enhance::EnhancementLibrary> CreateEnhancer(const std::string& pluginKey) override;
  image::CaptureTime Now() override;
  std::vector<DataFile> ListDataFiles(const std::string& folder) override;
  bool DeleteDataFile(const std::string& path) override;
  std::vector<std::string> ReadTextLines(const std::string& path) override;
  bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines) override;
  bool AppendTextLine(const std::string& path, const std::string& line) override;
  bool LoadSetupDialog() override;
  SetupDialogOutcome ShowSetupDialog() override;
  void UnloadSetupDialog() override;
  void ShowEnhancementSettingsDialog(enhance::EnhancementLibrary& library, const std::string& title, WindowHandle owner,
                                     bool keepOnTop) override;
  void CreateDeviceNotifier() override;
  void ReleaseDeviceNotifier() override;
  void MakeProgramFolderCurrent() override;
  void ReleaseDialogService() override;
  void SwitchOffCriticalErrorBoxes() override;
  void WakeMessageLoop() override;
  void DestroyMainWindow() override;

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnDpiChanged() override;
  void CreateControls();
  void Layout();
  void ShowPopupMenu(POINT screen);

  // config::SetupHost: what the setup dialog asks of the controller.
  void SetSetupActive(bool active) override;
  void EnumerateSensors(config::cDevices& list) override;
  void ImportFromfile(const std::string& path) override;
  std::string DesktopFolder() override;
  void ShowEnhancementSettings(HWND owner) override;
  config::AboutInfo About() override;

  // SysInfoEvents: the device changes the controller reacts to.
  void DeviceArrival(std::int32_t DevType) override;
  void DeviceRemoveComplete(std::int32_t DevType) override;

  HINSTANCE instance_;
  ProgramInfo program_;
  frmMain* form_ = nullptr;
  HWND owner_ = nullptr;  // the hidden top-level window that owns the main window
  HWND cmdScan_ = nullptr;
  HWND lblStatus_ = nullptr;
  HWND txtStatus_ = nullptr;
  win::UniqueFont font_;     // the controls' font (goes after the window, with the members)
  LONG_PTR ownerStyle_ = 0;  // the owner window's style before it was made a child
  StatusLineColour statusColour_ = StatusLineColour::ButtonText;
  StatusDisplay display_;
  std::unique_ptr<dialog::DialogService> dialogs_;
  config::Win32SensorListHost sensorListHost_{nullptr};
  std::unique_ptr<config::SetupSession> setup_;  // while the setup sequence runs
  std::unique_ptr<CSysInfoDevice> SysInfo_;
  // Marks the sensors as the plug-in's while it has the sensor component (the TWAIN source then
  // stays away from them).
  std::unique_ptr<sensor::SensorClaim> sensorClaim_;
};

}  // namespace qx
