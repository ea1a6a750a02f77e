// The sensor component on Windows: the library is TKRUSB.dll, or TKRUSBSim.dll when the
// component simulates, called through its plain exports; events reach the creating thread
// through a message-only window. The simulation is loaded only from the integrator's kit, the
// folder "Kit" below the program's own: a practice's installation carries none, so the
// simulation setting alone cannot make a production plug-in take simulated images.
#include <windows.h>

#include <deque>
#include <mutex>
#include <string>

#include "common/win/handles.h"
#include "common/win/window.h"
#include "outside/sensor/sensor_component.h"
#include "outside/sensor/tenk_sensor.h"

namespace qx::sensor {

namespace {

constexpr std::int32_t kModuleNotFound = 126;

// The export `name` of a loaded library, as a function pointer; false when it is missing.
template <typename F>
bool Export(const win::UniqueModule& module, F& f, const char* name) {
  f = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module.Get(), name))) : nullptr;
  return f != nullptr;
}

// The folder of the program file; empty when it is not known.
std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::string folder(path, n);
  const auto slash = folder.find_last_of("\\/");
  if (slash == std::string::npos) return {};
  return folder.substr(0, slash);
}

// "{folder}\Kit\TKRUSBSim.dll"; empty when the folder is not known.
std::string KitSimulationPath(const std::string& folder) {
  return folder.empty() ? std::string() : folder + "\\Kit\\TKRUSBSim.dll";
}

HMODULE LoadSensorLibrary(bool simulate, const std::string& libraryFolder) {
  // Another program's process (the TWAIN source's) names the kit's folder; the plug-in finds
  // TKRUSB.dll next to itself.
  if (!simulate)
    return libraryFolder.empty()
               ? LoadLibraryA("TKRUSB.dll")
               : LoadLibraryExA((libraryFolder + "\\TKRUSB.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  const std::string path = KitSimulationPath(libraryFolder.empty() ? ProgramFolder() : libraryFolder);
  // The kit's folder first for the libraries the simulation itself needs.
  return path.empty() ? nullptr : LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

class DllTkrApi : public TkrApi {
 public:
  DllTkrApi(bool simulate, const std::string& libraryFolder) : dll_(LoadSensorLibrary(simulate, libraryFolder)) {
    ok_ = dll_ && Export(dll_, open_, "USB_OpenDevice") && Export(dll_, pipe_, "USB_OpenPipe") &&
          Export(dll_, close_, "USB_CloseDevice") && Export(dll_, info_, "TKR_GetSensorInformation") &&
          Export(dll_, image_, "TKR_GetXrayCorrectionImage") && Export(dll_, pd_, "TKR_GetTrigPdData") &&
          Export(dll_, pdStop_, "TKR_StopTrigPdData") && Export(dll_, abort_, "TKR_AbortBulkPipe");
    if (simulate) {
      Export(dll_, trigger_, "SIM_TriggerSensorId");
      Export(dll_, takeImage_, "SIM_TakeImageFile");
    }
  }
  // The library loaded with every export the component calls.
  bool Loaded() const { return ok_; }
  std::int32_t OpenDevice(std::int32_t product) override { return ok_ ? open_(product) : -1; }
  std::int32_t OpenPipe(std::int32_t slot) override { return ok_ ? pipe_(slot) : -1; }
  void CloseDevice(std::int32_t slot) override {
    if (ok_) close_(slot);
  }
  std::int32_t GetSensorInformation(std::int32_t slot, const tkr::SensorParams* p, tkr::SensorInfo* info) override {
    return ok_ ? info_(slot, p, info) : kModuleNotFound;
  }
  std::int32_t GetXrayCorrectionImage(std::int32_t slot, std::uint8_t* buffer, std::uint32_t* count,
                                      const tkr::ImageRequest* request) override {
    return ok_ ? image_(slot, buffer, count, request) : kModuleNotFound;
  }
  std::int32_t GetTrigPdData(std::int32_t slot, double seconds, std::uint16_t* samples, std::uint32_t* count,
                             const tkr::SensorParams* p) override {
    return ok_ ? pd_(slot, seconds, samples, count, p) : kModuleNotFound;
  }
  std::int32_t StopTrigPdData(std::int32_t slot, std::uint8_t* buffer, std::uint32_t* count,
                              const tkr::SensorParams* p) override {
    return ok_ ? pdStop_(slot, buffer, count, p) : kModuleNotFound;
  }
  std::int32_t AbortBulkPipe(std::int32_t slot) override { return ok_ ? abort_(slot) : kModuleNotFound; }
  bool TriggerSimulatedExposure(std::uint16_t sensorId) override { return trigger_ && trigger_(sensorId) != 0; }
  std::string TakeSimulatedImageFile(std::uint16_t sensorId) override {
    char path[MAX_PATH + 1] = {};
    if (!takeImage_ || takeImage_(sensorId, path, sizeof path) <= 0) return {};
    return path;
  }

 private:
  win::UniqueModule dll_;
  bool ok_ = false;
  std::int32_t(__stdcall* open_)(std::int32_t) = nullptr;
  std::int32_t(__stdcall* pipe_)(std::int32_t) = nullptr;
  void(__stdcall* close_)(std::int32_t) = nullptr;
  std::int32_t(__stdcall* info_)(std::int32_t, const tkr::SensorParams*, tkr::SensorInfo*) = nullptr;
  std::int32_t(__stdcall* image_)(std::int32_t, std::uint8_t*, std::uint32_t*, const tkr::ImageRequest*) = nullptr;
  std::int32_t(__stdcall* pd_)(std::int32_t, double, std::uint16_t*, std::uint32_t*,
                               const tkr::SensorParams*) = nullptr;
  std::int32_t(__stdcall* pdStop_)(std::int32_t, std::uint8_t*, std::uint32_t*, const tkr::SensorParams*) = nullptr;
  std::int32_t(__stdcall* abort_)(std::int32_t) = nullptr;
  std::int32_t(__stdcall* trigger_)(std::int32_t) = nullptr;
  std::int32_t(__stdcall* takeImage_)(std::int32_t, char*, std::int32_t) = nullptr;
};

// Tasks queue up here; a posted message wakes the window, whose procedure runs them on the
// thread that created it. Tasks still queued when it is destroyed are dropped.
class WindowPoster : public UiPoster, private win::Window {
 public:
  WindowPoster() { Create({"QxSensorComponentEvents"}, "", 0, 0, {0, 0, 0, 0, HWND_MESSAGE}); }
  // The window goes first: tasks still queued are dropped with it.
  ~WindowPoster() override { Destroy(); }
  void Post(std::function<void()> task) override {
    std::lock_guard<std::mutex> g(lock_);
    tasks_.push_back(std::move(task));
    if (Handle()) PostMessageA(Handle(), kWake, 0, 0);
  }

 private:
  static constexpr UINT kWake = WM_APP + 0x51;
  void RunAll() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> g(lock_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == kWake) {
      RunAll();
      return 0;
    }
    return Window::HandleMessage(msg, wp, lp);
  }

  std::mutex lock_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace

std::unique_ptr<SensorComponent> CreateSensorComponent(const SensorComponentOptions& options) {
  auto api = std::make_unique<DllTkrApi>(options.Simulate, options.LibraryFolder);
  // Simulated only when the simulation is what loaded: a kit folder without it gives no sensors.
  const bool simulated = options.Simulate && api->Loaded();
  return std::make_unique<TenkSensor>(std::move(api), std::make_unique<WindowPoster>(), simulated, LocalCaptureTime,
                                      options.FallbackFolder);
}

}  // namespace qx::sensor
