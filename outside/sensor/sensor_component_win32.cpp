// The sensor component on Windows: the library is TKRUSB.dll, or TKRUSBSim.dll when the
// component simulates, loaded by name and called through its plain exports; events reach the
// creating thread through a message-only window.
#include <windows.h>

#include <deque>
#include <mutex>

#include "outside/sensor/sensor_component.h"
#include "outside/sensor/tenk_sensor.h"

namespace qx::sensor {

namespace {

constexpr std::int32_t kModuleNotFound = 126;

// A loaded DLL, freed with its owner.
class Module {
 public:
  explicit Module(const char* name) : h_(LoadLibraryA(name)) {}
  ~Module() {
    if (h_) FreeLibrary(h_);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  template <typename F>
  bool Get(F& f, const char* name) const {
    f = h_ ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(h_, name))) : nullptr;
    return f != nullptr;
  }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HMODULE h_;
};

class DllTkrApi : public TkrApi {
 public:
  explicit DllTkrApi(bool simulate) : dll_(simulate ? "TKRUSBSim.dll" : "TKRUSB.dll") {
    ok_ = dll_ && dll_.Get(open_, "USB_OpenDevice") && dll_.Get(pipe_, "USB_OpenPipe") &&
          dll_.Get(close_, "USB_CloseDevice") && dll_.Get(info_, "TKR_GetSensorInformation") &&
          dll_.Get(image_, "TKR_GetXrayCorrectionImage") && dll_.Get(pd_, "TKR_GetTrigPdData") &&
          dll_.Get(pdStop_, "TKR_StopTrigPdData") && dll_.Get(abort_, "TKR_AbortBulkPipe");
    if (simulate) dll_.Get(trigger_, "SIM_TriggerSensorId");
  }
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

 private:
  Module dll_;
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
};

// Tasks queue up here; a posted message wakes the window, whose procedure runs them on the
// thread that created it. Tasks still queued when it is destroyed are dropped.
class WindowPoster : public UiPoster {
 public:
  WindowPoster() {
    static const char* kClass = "QxSensorComponentEvents";
    WNDCLASSA wc{};
    wc.lpfnWndProc = &WindowPoster::Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);  // fails harmlessly when already registered
    hwnd_ = CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
  }
  ~WindowPoster() override {
    if (hwnd_) {
      SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
  }
  void Post(std::function<void()> task) override {
    std::lock_guard<std::mutex> g(lock_);
    tasks_.push_back(std::move(task));
    if (hwnd_) PostMessageA(hwnd_, kWake, 0, 0);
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
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
    } else if (msg == kWake) {
      if (auto* self = reinterpret_cast<WindowPoster*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA))) self->RunAll();
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
  }

  HWND hwnd_ = nullptr;
  std::mutex lock_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace

std::unique_ptr<SensorComponent> CreateSensorComponent(const SensorComponentOptions& options) {
  return std::make_unique<TenkSensor>(std::make_unique<DllTkrApi>(options.Simulate), std::make_unique<WindowPoster>(),
                                      options.Simulate);
}

}  // namespace qx::sensor
