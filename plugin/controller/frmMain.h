#pragma once
// frmMain: the plug-in's normally hidden main window. It owns the DialogService, the sensor
// access object and the clsPlugin object, loads the settings, the sensor list and the language,
// answers the host's requests with the plug-in's information, capabilities and sensors, shows
// what it does in its status box, and watches that the host window is still there.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "plugin/controller/info_records.h"
#include "outside/dialog_service/dialog_service.h"
#include "outside/sensor/sensor_component.h"
#include "plugin/config/devices.h"
#include "plugin/protocol/clsPlugin.h"
#include "plugin/protocol/win32_host_port.h"
#include "plugin/controller/program_info.h"

namespace qx {

class frmMain : public PluginEvents {
 public:
  explicit frmMain(HINSTANCE instance);
  ~frmMain() override;
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  // Creates the window and loads everything; false when the program cannot run.
  bool Load();
  HWND Window() const { return hwnd_; }

  // clsPlugin events the controller handles.
  void EnumeratePlugins(std::int32_t cmdNo) override;
  void InitializePlugin(std::int32_t cmdNo) override;
  void ShutdownPlugin(std::int32_t cmdNo, std::int32_t& newStatusCode) override;
  void GetInformation(std::int32_t cmdNo) override;
  void GetCapabilities(std::int32_t cmdNo) override;
  void GetSensorCount(std::int32_t cmdNo) override;
  void GetsensorInformation(std::int32_t cmdNo, std::int32_t& SensorNo) override;
  void SetSettingsAsString(std::int32_t cmdNo, const std::string& Settings) override;
  void StopCapture(std::int32_t cmdNo, std::int32_t& newStatusCode) override;
  void WmSysCommand(std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override;
  void StatusChange(std::int32_t StatCode, bool DlgActive, const std::string& InfoStr) override;

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void OnAliveTimer();
  void Unload();
  void SetStatusLine(const std::string& text);
  void LoadSensorList();
  void SavePosition();
  std::vector<SensorDescription> SensorDescriptions() const;

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  HWND lblStatus_ = nullptr;
  HWND txtStatus_ = nullptr;
  ProgramInfo program_;
  std::unique_ptr<dialog::DialogService> dialogs_;
  std::unique_ptr<sensor::SensorComponent> oTenk;
  config::cDevices devices_;  // the process's sensor list
  Win32HostPort port_;
  std::unique_ptr<clsPlugin> Plugin;  // declared last: released first
  UINT aliveIntervalMs_ = 20000;
  short HostMissCount = 0;
};

}  // namespace qx
