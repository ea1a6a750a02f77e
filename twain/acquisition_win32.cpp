#include "twain/acquisition_win32.h"

#include <objbase.h>

#include <fstream>
#include <utility>

#include "outside/enhance/QXEnhanc.h"
#include "plugin/config/debug_log.h"
#include "plugin/config/language_win32.h"
#include "plugin/config/sensor_list_win32.h"
#include "plugin/config/settings_win32.h"
#include "plugin/controller/enhancer_values.h"
#include "sensor_usb/tkr_protocol.h"

namespace qx::twain {

namespace {

constexpr const char* kProductName = "QRT4400X Plugin";
constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QRT4400X Plugin";

// The finished image of a sensor of `sizeClass`: the sensor's frame less the trimmed rows.
DeviceFacts FinishedSize(std::int32_t sizeClass, const config::PluginSettingsRecord& s) {
  DeviceFacts f;
  if (sizeClass != 1 && sizeClass != 2) return f;
  const tkr::FrameGeometry& frame = sizeClass == 1 ? tkr::kSmallFrame : tkr::kLargeFrame;
  const auto trimmed = static_cast<std::int32_t>(s.TrimTop + 0.5f) + static_cast<std::int32_t>(s.TrimBottom + 0.5f);
  f.Online = true;
  f.ImageWidth = frame.Width;
  f.ImageHeight =
      trimmed >= 0 && static_cast<std::uint32_t>(trimmed) < frame.Height ? frame.Height - trimmed : frame.Height;
  return f;
}

// COM for the settings' folder lookup, on the application's thread as the application has it.
class ComScope {
 public:
  ComScope() : ours_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (ours_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool ours_;
};

}  // namespace

std::string InstalledKitFolder() {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, &raw) != ERROR_SUCCESS) return {};
  win::UniqueKey key(raw);
  char folder[MAX_PATH + 1] = {};
  DWORD type = 0;
  DWORD size = MAX_PATH;
  // The value is read into a buffer one longer than it may be: a value without its zero, or a
  // longer one, is refused.
  if (RegQueryValueExA(key.Get(), "InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ || size == 0)
    return {};
  folder[MAX_PATH] = '\0';
  std::string path(folder);
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return path;
}

Acquisition::Acquisition(std::string kitFolder, std::function<bool(TW_UINT16)> notify)
    : kitFolder_(std::move(kitFolder)),
      notify_(std::move(notify)),
      finishing_(config::PluginSettings(), *this),
      events_([this](const SensorEvent& e) { Handle(e); }),
      window_([this] { Cancel(); }) {}

Acquisition::~Acquisition() {
  if (sensors_) {
    sensors_->Advise(nullptr);
    if (armed_) sensors_->Deactivate(-1);
    sensors_->ResetDevices();
  }
}

bool Acquisition::Start(std::string& reason) {
  ComScope com;
  for (const std::string& note : config::LoadSettings(kitFolder_, kProductName)) config::LogStatus(note);
  const config::PluginSettingsRecord& s = config::PluginSettings();
  config::TheLanguages().Configure(kitFolder_, s.ProductName, s.OEMName);
  config::TheLanguages().LoadLanguage(s.Language);

  sensor::SensorComponentOptions options;
  options.Simulate = s.Simulate;
  options.LibraryFolder = kitFolder_;
  try {
    sensors_ = sensor::CreateSensorComponent(options);
  } catch (...) {
    sensors_.reset();
  }
  if (!sensors_) {
    reason = "The sensor access component could not be created.";
    return false;
  }
  sensors_->Advise(this);
  if (s.Simulate) {
    // Tests and demonstrations drive the simulated sensors from other processes.
    using Listen = std::int32_t(__stdcall*)();
    HMODULE sim = GetModuleHandleA("TKRUSBSim.dll");
    auto listen = sim ? reinterpret_cast<Listen>(reinterpret_cast<void*>(GetProcAddress(sim, "SIM_Listen"))) : nullptr;
    if (!listen || !listen()) config::LogStatus("TWAIN source: the simulation takes no remote commands");
  }
  RebuildSensorList();
  return true;
}

void Acquisition::RebuildSensorList() {
  // Built as the plug-in builds it, aside and then put in place.
  config::cDevices fresh;
  config::Win32SensorListHost host(GetDesktopWindow());
  config::EnumerateSensors(fresh, *sensors_, config::PluginSettings(), host);
  devices_ = std::move(fresh);
  listStale_ = false;
}

DeviceFacts Acquisition::Device() {
  if (!sensors_ || listStale_ || devices_.Count() < 1) return {};
  DeviceFacts facts = FinishedSize(sensors_->GetSensorSize(0), config::PluginSettings());
  facts.Simulated = sensors_->Simulated();
  return facts;
}

TW_UINT16 Acquisition::Enable(bool showUI, TW_HANDLE parent) {
  if (!sensors_) return TWCC_CHECKDEVICEONLINE;
  // A sensor that went away, or none at the start: the list is made afresh (it may be back).
  if (listStale_ || devices_.Count() < 1) RebuildSensorList();
  if (devices_.Count() < 1) return TWCC_CHECKDEVICEONLINE;
  enabled_ = true;
  parent_ = IsWindow(static_cast<HWND>(parent)) ? static_cast<HWND>(parent) : nullptr;
  Arm();
  if (showUI) {
    const auto first = devices_.Item(1);
    const std::string sensor = first->DeviceName + ", Serial No: " + first->SerialNo;
    window_.Show(sensors_->Simulated() ? sensor::MarkedSimulated(sensor) : sensor, static_cast<HWND>(parent));
  }
  return TWCC_SUCCESS;
}

void Acquisition::Disable() {
  enabled_ = false;
  window_.Hide();
  Disarm();
}

void Acquisition::ArmAgain() {
  if (enabled_) Arm();
}

void Acquisition::Arm() {
  if (!sensors_) return;
  armWanted_ = true;
  // A stop still running would end the new arming: the arming follows the stop's report.
  if (armed_ || stopping_) return;
  armed_ = true;
  finishing_.ClearImage();
  sensors_->Activate(0);
}

void Acquisition::Disarm() {
  armWanted_ = false;
  if (!sensors_ || !armed_) return;
  armed_ = false;
  stopping_ = true;
  sensors_->Deactivate(-1);
}

void Acquisition::Cancel() {
  // The user gave up: the sensor is disarmed now, and the application is asked to close us.
  Disarm();
  window_.Hide();
  if (source_) source_->CloseRequested();
}

bool Acquisition::Notify(TW_UINT16 msg) {
  const bool delivered = notify_(msg);
  // The application's message loop is woken either way: the manager hands a callback over on the
  // application's next call, and without one the message waits for its DAT_EVENT.
  if (parent_ && IsWindow(parent_)) PostMessageA(parent_, WM_NULL, 0, 0);
  return delivered;
}

bool Acquisition::WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

void Acquisition::DeviceEvent(std::int32_t devId, const std::string& sLog) { events_.Take({devId, sLog, false}); }

void Acquisition::DeviceImage(std::int32_t devId, const std::string& sPath) { events_.Take({devId, sPath, true}); }

void Acquisition::Handle(const SensorEvent& e) {
  if (e.Image) {
    armed_ = false;  // one exposure per arming
    Finish(e);
    return;
  }
  config::LogStatus("TWAIN source: DeviceEvent: " + std::to_string(e.DevId) + " " + e.Text);
  if (e.Text == sensor::kDeactivated || e.Text == sensor::kNotActive) {
    stopping_ = false;
    if (armWanted_ && enabled_) Arm();
    return;
  }
  const bool lost = e.Text.rfind(sensor::kCancelledWithCode, 0) == 0;
  if (lost && armed_) {
    // The sensor failed while armed (it was pulled out): the application is asked to close us.
    armed_ = false;
    armWanted_ = false;
    stopping_ = false;
    listStale_ = true;
    window_.Hide();
    if (source_) source_->CloseRequested();
  }
}

void Acquisition::Finish(const SensorEvent& e) {
  if (!source_ || !enabled_) return;
  image::Bitmap finished;
  ExImageCapturedRecord record{};
  const RawExposure exposure{e.Text, 0, e.DevId + 1};
  const bool made = finishing_.GrabFrameFile(
      exposure,
      [&finished](ExImageCapturedRecord&, const image::Image& image) {
        if (!image.Loaded()) return false;
        finished = *image.Handle();
        return true;
      },
      record);
  finishing_.ClearImage();
  if (!made || !source_->ImageReady(std::move(finished))) {
    config::LogStatus("TWAIN source: the exposure could not be finished: " + e.Text);
    ArmAgain();
    return;
  }
  window_.Hide();
}

void Acquisition::LogStatus(const std::string& text) { config::LogStatus(text); }

void Acquisition::ShowMessageDialog(const std::string& text, std::int32_t, bool) {
  config::LogStatus("TWAIN source: " + text);
}

void Acquisition::ShowMessageBox(const std::string& text) { config::LogStatus("TWAIN source: " + text); }

std::unique_ptr<enhance::EnhancementLibrary> Acquisition::CreateEnhancer() {
  return std::make_unique<enhance::QXEnhanc>(config::PluginSettings().PluginKey);
}

void Acquisition::AnswerEnhancerEvent(enhance::EnhancementLibrary& library, std::int32_t DeviceID,
                                      bool defaultsNeeded) {
  AnswerEnhancerValues(library, DeviceID, defaultsNeeded);
}

image::CaptureTime Acquisition::Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace qx::twain
