#include "plugin/config/debug_log.h"

#include <algorithm>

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

std::wstring WholeText(HWND window) {
  std::wstring text(static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(window))) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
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
  boxLines_ = StatusBoxLines();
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

// The text at the top, the oldest lines cut off at the bottom: the box is told only what
// changes (a selection replaced at each end), never read or rewritten whole, so a line costs
// what a line costs however full the box is. Counted in the box's own (UTF-16) characters.
void DebugLog::PrependToStatusBox(const std::string& text) {
  if (!statusBox_ || !IsWindow(statusBox_)) return;
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\0') clean.push_back(c);
  std::wstring line(clean.size(), L'\0');
  if (!clean.empty()) {
    const int n = MultiByteToWideChar(CP_ACP, 0, clean.data(), static_cast<int>(clean.size()), line.data(),
                                      static_cast<int>(line.size()));
    line.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  const std::size_t before = static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(statusBox_)));
  if (before != boxLines_.Size()) {
    // Changed behind the log's back (or never seen): its lines are counted once from its text.
    boxLines_.Reset(WholeText(statusBox_));
  }
  const std::size_t kept = boxLines_.Prepend(line);
  line += L"\r\n";
  // A box that does not scroll takes no more text than it shows, and one with a smaller limit
  // no more than that, when a selection is replaced: such a box is set whole.
  const LONG style = GetWindowLongW(statusBox_, GWL_STYLE);
  const bool takesLines = (style & ES_MULTILINE) && (style & ES_AUTOVSCROLL) &&
                          static_cast<std::size_t>(SendMessageW(statusBox_, EM_GETLIMITTEXT, 0, 0)) >= kept;
  if (!takesLines) {
    const std::wstring rest = WholeText(statusBox_);
    SetWindowTextW(statusBox_, (line + rest).substr(0, kept).c_str());
  } else if (kept < line.size()) {
    SetWindowTextW(statusBox_, line.substr(0, kept).c_str());  // one text longer than the box
  } else {
    const std::size_t oldKept = kept - line.size();
    if (oldKept < before) {
      SendMessageW(statusBox_, EM_SETSEL, oldKept, before);
      SendMessageW(statusBox_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    SendMessageW(statusBox_, EM_SETSEL, 0, 0);
    SendMessageW(statusBox_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    // Whatever the box did not take, the lines are counted again from what it holds.
    if (static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(statusBox_))) != kept)
      boxLines_.Reset(WholeText(statusBox_));
  }
  // The newest line in view, as a box set anew would show it.
  SendMessageW(statusBox_, EM_SETSEL, 0, 0);
  SendMessageW(statusBox_, EM_SCROLLCARET, 0, 0);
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
