#pragma once
// LogStatus: the plug-in's one way of saying what it does. Every text goes to the top of the
// status box of the main window; with DebugLog on it is also appended to the monthly log file
// in the data folder. One log per process, on the user-interface thread.
#include <windows.h>

#include <string>

#include "common/win/handles.h"
#include "plugin/config/debug_log_format.h"
#include "outside/dialog_service/dialog_service.h"

namespace qx::config {

struct LogVersion {
  int Major = 0;
  int Minor = 0;
  int Revision = 0;
};

class DebugLog {
 public:
  // `statusBox` is the main window's multi-line status box (may be null). The "Log to file: "
  // announcement belongs to the message owner of the moment (the host's window once the host
  // has connected).
  void Attach(HWND statusBox, dialog::DialogService* dialogs, LogVersion version);
  void LogStatus(const std::string& text);
  // Ends the run's log file: the next file line opens it anew with a header.
  void Close();
  // The path of the open log file; empty when none is open.
  const std::string& Path() const { return path_; }
  bool IsOpen() const { return static_cast<bool>(file_); }

 private:
  void OpenFile();
  void WriteLine(const std::string& line);
  void PrependToStatusBox(const std::string& text);

  HWND statusBox_ = nullptr;
  StatusBoxLines boxLines_;  // the status box's lines as it holds them
  dialog::DialogService* dialogs_ = nullptr;
  LogVersion version_;
  win::UniqueHandle file_;
  std::string path_;
  bool openFailed_ = false;
};

// The process's log.
DebugLog& TheLog();
inline void LogStatus(const std::string& text) { TheLog().LogStatus(text); }

// The user's short date and long time of the current local time.
std::string ShortDateNow();
std::string LongTimeNow();

}  // namespace qx::config
