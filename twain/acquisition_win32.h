#pragma once
// Acquisition: the device behind an open source. It reads the plug-in's settings and language,
// opens the sensor access component with the plug-in's sensor list, arms the sensor when the
// source is enabled (with its window or without), finishes every exposure with the plug-in's
// own finishing, so that the application gets the image the imaging host would get, and hands
// it to the source. Sensor events are taken in the order they came: one that arrives while an
// earlier one is still being handled (the application's callback pumps messages) waits its turn.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "outside/sensor/sensor_component.h"
#include "plugin/config/devices.h"
#include "plugin/controller/image_finishing.h"
#include "twain/in_order.h"
#include "twain/ready_window_win32.h"
#include "twain/source.h"

namespace qx::twain {

class Acquisition : public SourceHost, private sensor::SensorEventSink, private FinishingHost {
 public:
  // `kitFolder`: the plug-in's folder (settings, language files, sensor libraries); `notify`
  // delivers a message to the application through the manager.
  Acquisition(std::string kitFolder, std::function<bool(TW_UINT16)> notify);
  ~Acquisition() override;
  Acquisition(const Acquisition&) = delete;
  Acquisition& operator=(const Acquisition&) = delete;

  // Settings, language, the sensor component and its list; false, with the reason, when the
  // sensors cannot be reached.
  bool Start(std::string& reason);
  void Attach(Source* source) { source_ = source; }
  // The window, while it shows (for tests and screenshots).
  HWND Window() const { return window_.Handle(); }

  // SourceHost
  DeviceFacts Device() override;
  TW_UINT16 Enable(bool showUI, TW_HANDLE parent) override;
  void Disable() override;
  void ArmAgain() override;
  bool Notify(TW_UINT16 msg) override;
  bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) override;

 private:
  struct SensorEvent {
    std::int32_t DevId;
    std::string Text;  // the state report, or the raw file's path
    bool Image;
  };
  // SensorEventSink
  void DeviceEvent(std::int32_t devId, const std::string& sLog) override;
  void DeviceImage(std::int32_t devId, const std::string& sPath) override;
  void Handle(const SensorEvent& e);
  void Finish(const SensorEvent& e);
  void RebuildSensorList();
  void Arm();
  void Disarm();
  void Cancel();

  // FinishingHost
  void LogStatus(const std::string& text) override;
  void ShowMessageDialog(const std::string& text, std::int32_t style, bool annoying) override;
  void ShowMessageBox(const std::string& text) override;
  std::unique_ptr<enhance::EnhancementLibrary> CreateEnhancer() override;
  void AnswerEnhancerEvent(enhance::EnhancementLibrary& library, std::int32_t DeviceID, bool defaultsNeeded) override;
  image::CaptureTime Now() override;

  std::string kitFolder_;
  std::function<bool(TW_UINT16)> notify_;
  Source* source_ = nullptr;
  std::unique_ptr<sensor::SensorComponent> sensors_;
  config::cDevices devices_;
  ImageFinishing finishing_;
  InOrder<SensorEvent> events_;
  ReadyWindow window_;
  bool enabled_ = false;
  bool armed_ = false;      // asked to arm, not yet disarmed or exposed
  bool armWanted_ = false;  // armed or to be armed once a running stop has ended
  bool stopping_ = false;   // a disarming whose report has not come yet
  bool listStale_ = false;  // a sensor failed: the list is made again before the next arming
  HWND parent_ = nullptr;   // the application's window, given when it enabled us
};

// The plug-in's folder as its setup recorded it; empty when it is not installed.
std::string InstalledKitFolder();

}  // namespace qx::twain
