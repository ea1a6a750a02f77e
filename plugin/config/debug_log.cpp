#include "plugin/config/debug_log.h"

#include <vector>

#include "plugin/config/debug_log_format.h"
#include "plugin/config/settings_win32.h"
#include "plugin/config/ui_context.h"

namespace qx::config {

namespace {

std::string Format(bool date) {
  char buf[128] = {};
  const int n = date ? GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buf, sizeof buf)
                     : GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buf, sizeof buf);
  return n > 0 ? std::string(buf) : std::string();
}

}  // namespace

std::string ShortDateNow() { return Format(true); }
std::string LongTimeNow() { return Format(false); }

DebugLog& TheLog() {
  static DebugLog log;
  return log;
}

void DebugLog::Attach(HWND statusBox, dialog::DialogService* dialogs, LogVersion version) {
  statusBox_ = statusBox;
  dialogs_ = dialogs;
  version_ = version;
}

void DebugLog::Close() {
  file_.Reset();
  path_.clear();
  openFailed_ = false;
}

void DebugLog::OpenFile() {
  const PluginSettingsRecord& s = PluginSettings();
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string path = DebugLogPath(s.DataFolder, s.ModelName, now.wYear, now.wMonth);
  if (s.DataFolder.empty()) {
    openFailed_ = true;
    PrependToStatusBox("Debug log file cannot be opened: the data folder is not available");
    return;
  }
  win::UniqueHandle file(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    // Said once per run in the status box; the program goes on without the file.
    openFailed_ = true;
    PrependToStatusBox("Debug log file cannot be opened: " + path + " (error " + std::to_string(GetLastError()) + ")");
    return;
  }
  file_ = std::move(file);
  path_ = path;
  WriteLine(
      SessionHeader(s.ProductName, version_.Major, version_.Minor, version_.Revision, ShortDateNow(), LongTimeNow()));
  const std::string announcement = "Log to file: " + path_;
  PrependToStatusBox(announcement);
  if (dialogs_) {
    HWND owner = Ui().MessageOwner;
    dialogs_->TimedMessage(announcement, s.ProductName, 1, owner, 10000);
  }
}

void DebugLog::WriteLine(const std::string& line) {
  if (!file_) return;
  const std::string data = line + "\r\n";
  DWORD written = 0;
  WriteFile(file_.Get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
}

void DebugLog::PrependToStatusBox(const std::string& text) {
  if (!statusBox_ || !IsWindow(statusBox_)) return;
  const int length = GetWindowTextLengthA(statusBox_);
  std::vector<char> previous(static_cast<std::size_t>(length) + 1);
  const int got = GetWindowTextA(statusBox_, previous.data(), length + 1);
  const std::string box = StatusBoxText(text, std::string(previous.data(), got > 0 ? got : 0));
  SetWindowTextA(statusBox_, box.c_str());
  UpdateWindow(statusBox_);
}

void DebugLog::LogStatus(const std::string& text) {
  if (PluginSettings().DebugLog) {
    if (!file_ && !openFailed_) OpenFile();
    WriteLine(MessageLine(ShortDateNow(), LongTimeNow(), text));
  }
  PrependToStatusBox(text);
}

}  // namespace qx::config
