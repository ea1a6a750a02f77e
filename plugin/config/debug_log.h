#pragma once
// LogStatus: the plug-in's one way of saying what it does. Every text goes to the top of the
// status box of the main window; with DebugLog on it is also appended to the monthly log file
// in the data folder. One log per process, on the user-interface thread.
//
// The file line is written at once. The status box takes the lines when the thread next has
// nothing else to do (a timer tick of the box), all lines of a burst in one change: a line
// costs the caller no edit-control work, so the host hears a status sent after a log line as
// soon as if the line were not there. Whatever reads or sets the box first brings it up to date,
// so every reader sees every line logged before its read, newest first.
#include <windows.h>

#include <string>
#include <vector>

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
  DebugLog() = default;
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;
  ~DebugLog() { DetachStatusBox(); }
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
  // Puts the lines waiting for the box into it, newest first, in one change.
  void CatchUpStatusBox();
  void DetachStatusBox();
  static LRESULT CALLBACK StatusBoxProc(HWND box, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR self);

  HWND statusBox_ = nullptr;
  StatusBoxLines boxLines_;            // the status box's lines as it holds them
  std::vector<std::wstring> pending_;  // lines the box has not taken yet, oldest first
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
