/*
 * FakePlatform answers each ControllerPlatform call by recording it in public fields that the test
 * reads afterwards, and it gives the controller a FakeSensor through CreateSensorComponent. The
 * calls that wait (DoEvents, PumpFor, WaitSeconds and ShowMessageBox) drain DuringWaits in order,
 * so the test can script what happens during a controller wait. An action queued there may queue
 * more, and those also run before the wait returns. Time is only a counter: PumpFor and
 * WaitSeconds advance Clock, which TickMs reports. The setup and enhancement dialogs run test
 * hooks where a user would act.
 */
#pragma once
// Fakes for the controller's tests: a window system that records what the controller asks of
// it and runs scripted actions inside every wait (as messages arriving meanwhile would), and a
// sensor component whose state the test sets.
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "outside/sensor/sensor_component.h"
#include "plugin/config/devices.h"
#include "plugin/controller/controller_platform.h"
#include "tests/registry/fake_registry.h"

namespace qx::testing {

// A sensor component whose answers come from its public fields. IsActive, IsBusy, Activate and
// Deactivate ignore the index, so a single Active flag stands for every device.
class FakeSensor : public sensor::SensorComponent {
 public:
  // DeviceCount is the size of this list, so the default is one device with serial "4001". An
  // index outside it gives an empty serial and a sensor size of 0.
  std::vector<std::string> Serials{"4001"};
  std::int32_t Size = 1;
  bool Active = false;
  bool Busy = false;
  // Deactivate counts the call before it throws, so Deactivations includes the failing call.
  bool ThrowOnDeactivate = false;
  bool StaysArmed = false;              // a sensor that does not let go whatever it is told
  bool Simulates = false;               // the simulated sensor library
  // One entry per Activate call, even when the sensor is already active.
  std::vector<std::int32_t> Activated;  // indexes, in call order
  int Deactivations = 0;
  int Resets = 0;
  // The last sink passed to Advise, or null until Advise is called.
  sensor::SensorEventSink* Sink = nullptr;

  void Advise(sensor::SensorEventSink* sink) override { Sink = sink; }
  void Init(const std::string&) override {}
  std::int32_t DeviceCount() override { return static_cast<std::int32_t>(Serials.size()); }
  std::string GetSerialNo(std::int32_t i) override {
    return i >= 0 && i < DeviceCount() ? Serials[static_cast<std::size_t>(i)] : "";
  }
  std::int32_t GetSensorSize(std::int32_t i) override { return i >= 0 && i < DeviceCount() ? Size : 0; }
  void SetIncidentThreshold(std::int32_t) override {}
  void SetEndThreshold(std::int32_t) override {}
  void SetIntegrationTime(std::int32_t) override {}
  bool IsActive(std::int32_t) override { return Active; }
  bool IsBusy(std::int32_t) override { return Busy; }
  void Activate(std::int32_t index) override {
    Activated.push_back(index);
    Active = true;
  }
  void Deactivate(std::int32_t) override {
    ++Deactivations;
    if (ThrowOnDeactivate) throw std::runtime_error("the sensor did not answer");
    // With StaysArmed set, Deactivate leaves Active true; only ResetDevices clears it then.
    if (!StaysArmed) Active = false;
  }
  void ResetDevices() override {
    ++Resets;
    // Clears Active whatever StaysArmed says.
    Active = false;
  }
  std::int32_t QueryStatus() override { return 0; }
  bool TriggerSimulatedExposure(std::int32_t) override { return false; }
  bool Simulated() const override { return Simulates; }
};

class FakeListHost : public config::SensorListHost {
 public:
  bool MainWindowLoaded() override { return true; }
  bool FileExists(const std::string&) override { return false; }
  bool FolderExists(const std::string&) override { return false; }
  bool CopyFileOver(const std::string&, const std::string&) override { return false; }
  void Log(const std::string&) override {}
  void WaitSeconds(int) override {}
};

class FakePlatform : public ControllerPlatform {
 public:
  static constexpr WindowHandle kMain = 0x100;  // the same as the protocol fakes' plug-in window
  static constexpr WindowHandle kOwner = 0x150;
  // MakeChildOf returns this as the previous parent, whatever window it is given.
  static constexpr WindowHandle kDesktop = 0x10;

  struct Timer {
    bool Running = false;
    std::uint32_t Interval = 0;
  };

  // Handed out by the first CreateSensorComponent. After that it is null, so a later call gets
  // null unless the test sets a new one.
  std::unique_ptr<FakeSensor> NextSensor = std::make_unique<FakeSensor>();
  // StopTimer on a timer that was never started adds an entry with Running false and Interval 0.
  std::map<ControllerTimer, Timer> Timers;
  registry::FakeRegistry Registry;  // where the enhancement parameters live
  int Enhancers = 0;
  std::vector<DataFile> Files;
  std::vector<std::string> Deleted;
  std::vector<std::string> TimedMessages;
  std::vector<std::string> MessageBoxes;
  std::vector<std::string> Log;
  std::vector<std::string> Traces;
  std::string Caption;
  std::string StatusLine;
  StatusLineColour LineColour = StatusLineColour::ButtonText;
  StatusDisplay Display;
  bool Visible = false;
  bool Topmost = false;
  TwipsPoint Position{0, 0};
  std::vector<std::string> Parenting;  // "child of N", "back under N"
  int OtherWindowsClosed = 0;
  int Wakes = 0;
  bool Destroyed = false;
  bool DialogServiceReleased = false;
  int Saves = 0;
  std::uint64_t Clock = 0;
  // Runs inside every wait of the controller, as the messages that arrive meanwhile would.
  std::deque<std::function<void()>> DuringWaits;
  std::function<void()> OnLoadSettings;  // stands in for the registry
  std::function<void(const std::string&)> OnLogStatus;
  // The setup dialog: whether it loads, what its modal run does and ends with.
  bool SetupLoadSucceeds = true;
  bool SetupLoaded = false;
  bool SetupShownBusy = false;
  int SetupLoads = 0;
  SetupDialogOutcome SetupOutcome;
  std::function<void()> WhileSetupShows;
  std::function<void()> WhileSetupLoads;  // the sensor enumeration's wait
  struct EnhanceDialog {
    WindowHandle Owner;
    bool KeepOnTop;
  };
  std::vector<EnhanceDialog> EnhanceDialogs;
  std::function<void(enhance::EnhancementLibrary&)> WhileEnhanceDialogShows;
  bool Notifier = false;

  WindowHandle MainWindowHandle() override { return kMain; }
  WindowHandle OwnerWindowHandle() override { return kOwner; }
  // Only the handles in Windows count as windows, so erasing one makes that window appear to be
  // gone.
  bool IsWindow(WindowHandle w) override { return Windows.count(w) != 0; }
  bool IsMainWindowVisible() override { return Visible; }
  void ShowMainWindow(bool v) override { Visible = v; }
  void SetMainWindowTopmost(bool t) override { Topmost = t; }
  void SetMainWindowCaption(const std::string& caption) override { Caption = caption; }
  TwipsPoint ScreenSize() override { return {15360, 11520}; }
  TwipsPoint MainWindowSize() override { return {6000, 4500}; }
  TwipsPoint MainWindowPosition() override { return Position; }
  void MoveMainWindow(TwipsPoint p) override { Position = p; }
  // Records the parent as "child of 80" for parent 0x50 and always returns kDesktop as the old
  // parent.
  WindowHandle MakeChildOf(WindowHandle, WindowHandle parent) override {
    Parenting.push_back("child of " + std::to_string(parent));
    return kDesktop;
  }
  void PutBack(WindowHandle, WindowHandle oldParent) override {
    Parenting.push_back("back under " + std::to_string(oldParent));
  }
  void SetStatusLine(const std::string& text, StatusLineColour colour) override {
    StatusLine = text;
    LineColour = colour;
  }
  void SetStatusDisplay(const StatusDisplay& d) override { Display = d; }
  void StartTimer(ControllerTimer t, std::uint32_t ms) override { Timers[t] = {true, ms}; }
  void StopTimer(ControllerTimer t) override { Timers[t].Running = false; }
  void DoEvents() override { RunWaiting(); }
  void PumpFor(std::uint32_t ms) override {
    // Advances the clock before running the actions, so an action that reads TickMs sees the time
    // after the wait.
    Clock += ms;
    RunWaiting();
  }
  void WaitSeconds(std::int32_t s) override {
    // A zero or negative count adds nothing; WaitSeconds(3) adds 3000 to Clock.
    Clock += 1000ull * static_cast<std::uint64_t>(s > 0 ? s : 0);
    RunWaiting();
  }
  std::uint64_t TickMs() override { return Clock; }
  void TimedMessage(const std::string& text, const std::string&, std::int32_t, WindowHandle, std::uint32_t) override {
    TimedMessages.push_back(text);
  }
  void ShowMessageBox(const std::string& text, const std::string&, MessageIcon, WindowHandle) override {
    MessageBoxes.push_back(text);
    RunWaiting();  // a message box processes messages until the user closes it
  }
  void SetMessageOwner(WindowHandle) override {}
  void UnloadOtherWindows(bool) override { ++OtherWindowsClosed; }
  void LoadLanguage(const std::string&, bool) override {}
  // GetText(12) gives "text 12", so a test can tell which text id was used.
  std::string GetText(std::int32_t id) override { return "text " + std::to_string(id); }
  void TranslateMainWindow() override {}
  void LogStatus(const std::string& text) override {
    Log.push_back(text);
    // The hook runs after the line is appended, so it already sees that line in Log.
    if (OnLogStatus) OnLogStatus(text);
  }
  bool DebugLogOpen() override { return false; }
  void CloseDebugLog() override {}
  void WriteTrace(const std::string& text) override { Traces.push_back(text); }
  std::vector<std::string> LoadSettings() override {
    if (OnLoadSettings) OnLoadSettings();
    return {};
  }
  void SaveSettings() override { ++Saves; }
  std::unique_ptr<sensor::SensorComponent> CreateSensorComponent(bool) override { return std::move(NextSensor); }
  std::unique_ptr<enhance::EnhancementLibrary> CreateEnhancer(const std::string& pluginKey) override {
    ++Enhancers;
    // Each call makes a new Enhancer over the same Registry, so parameters saved by one enhancer
    // are read by the next.
    return std::make_unique<enhance::Enhancer>(Registry, pluginKey);
  }
  image::CaptureTime Now() override { return {2026, 12, 12, 9, 30, 0}; }
  std::vector<DataFile> ListDataFiles(const std::string&) override { return Files; }
  // Records the path and reports success, but leaves Files unchanged; a later listing still shows
  // the file.
  bool DeleteDataFile(const std::string& path) override {
    Deleted.push_back(path);
    return true;
  }
  std::map<std::string, std::vector<std::string>> TextFiles;  // path -> lines
  bool TextFilesWritable = true;
  std::vector<std::string> ReadTextLines(const std::string& path) override {
    auto it = TextFiles.find(path);
    // A path that was never written reads as no lines.
    return it == TextFiles.end() ? std::vector<std::string>{} : it->second;
  }
  bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines) override {
    // When unwritable, nothing is stored and the call reports failure.
    if (!TextFilesWritable) return false;
    TextFiles[path] = lines;
    return true;
  }
  bool AppendTextLine(const std::string& path, const std::string& line) override {
    if (!TextFilesWritable) return false;
    TextFiles[path].push_back(line);
    return true;
  }
  config::SensorListHost& SensorListHost() override { return listHost_; }
  bool LoadSetupDialog() override {
    ++SetupLoads;
    // A second load while one is loaded fails without running the hook, but it still counts in
    // SetupLoads.
    if (SetupLoaded) return false;  // one at a time
    SetupLoaded = true;             // made before it is filled
    // SetupLoaded is already true here, so a load attempted from inside the hook is refused.
    // std::exchange clears the hook first, so it runs on the first load only.
    if (auto hook = std::exchange(WhileSetupLoads, nullptr)) hook();
    // A failed load leaves SetupLoaded false, so the next load is not refused as a duplicate.
    SetupLoaded = SetupLoaded && SetupLoadSucceeds;
    return SetupLoaded;
  }
  SetupDialogOutcome ShowSetupDialog() override {
    if (WhileSetupShows) WhileSetupShows();
    return SetupOutcome;
  }
  void UnloadSetupDialog() override { SetupLoaded = false; }
  void ShowEnhancementSettingsDialog(enhance::EnhancementLibrary& library, const std::string&, WindowHandle owner,
                                     bool keepOnTop) override {
    EnhanceDialogs.push_back({owner, keepOnTop});
    // Records the owner before the hook runs, so the hook already finds its dialog in
    // EnhanceDialogs. It receives the library so it can change parameters while the dialog is
    // open.
    if (WhileEnhanceDialogShows) WhileEnhanceDialogShows(library);
  }
  void CreateDeviceNotifier() override { Notifier = true; }
  void ReleaseDeviceNotifier() override { Notifier = false; }
  void MakeProgramFolderCurrent() override {}
  void ReleaseDialogService() override { DialogServiceReleased = true; }
  void SwitchOffCriticalErrorBoxes() override {}
  void WakeMessageLoop() override { ++Wakes; }
  void DestroyMainWindow() override { Destroyed = true; }

  // The two windows the platform names and two more for tests that need other windows to exist.
  std::set<WindowHandle> Windows{kMain, kOwner, 0x200, 0x300};

  bool Running(ControllerTimer t) const {
    auto it = Timers.find(t);
    // False for a timer that was never started or stopped.
    return it != Timers.end() && it->second.Running;
  }
  bool Logged(const std::string& text) const {
    // Only an exact, whole-line match counts.
    for (const auto& l : Log)
      if (l == text) return true;
    return false;
  }

 private:
  void RunWaiting() {
    while (!DuringWaits.empty()) {
      // Each action is taken off the queue before it runs. A wait inside that action therefore
      // does not run it again, and actions it queues run in the same drain.
      auto action = std::move(DuringWaits.front());
      DuringWaits.pop_front();
      action();
    }
  }
  FakeListHost listHost_;
};

}  // namespace qx::testing
