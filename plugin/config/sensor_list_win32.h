#pragma once
// The sensor list on Windows: the files and folders, the log and the message-pumping wait that
// EnumerateSensors needs.
#include <windows.h>

#include "plugin/config/devices.h"

namespace qx::config {

// Waits `seconds` while processing window messages: more than seconds - 1 and at most seconds.
void WaitSeconds(int seconds);

class Win32SensorListHost : public SensorListHost {
 public:
  explicit Win32SensorListHost(HWND mainWindow) : main_(mainWindow) {}
  bool MainWindowLoaded() override { return main_ && IsWindow(main_); }
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  bool CopyFileOver(const std::string& from, const std::string& to) override;
  void Log(const std::string& text) override;
  void WaitSeconds(int seconds) override { config::WaitSeconds(seconds); }

 private:
  HWND main_;
};

}  // namespace qx::config
