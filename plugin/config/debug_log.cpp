#include "plugin/config/debug_log.h"

#include <commctrl.h>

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

// The box's subclass and its catch-up timer.
constexpr UINT_PTR kStatusBoxSubclassId = 0x51534c47;
constexpr UINT_PTR kCatchUpTimerId = 0x51534c47;

// Messages that read, set, measure or show the box's text: the box takes its waiting lines
// first, so neither a reader nor a paint (a screen, a print of the window) sees it behind.
bool ReadsOrSetsText(UINT msg) {
  return msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH || msg == WM_SETTEXT || (msg >= EM_GETSEL && msg <= 0x00FF) ||
         msg == WM_PAINT || msg == WM_PRINT || msg == WM_PRINTCLIENT;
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
  DetachStatusBox();
  if (statusBox && IsWindow(statusBox) &&
      SetWindowSubclass(statusBox, &DebugLog::StatusBoxProc, kStatusBoxSubclassId, reinterpret_cast<DWORD_PTR>(this)))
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

void DebugLog::DetachStatusBox() {
  if (!statusBox_) return;
  const HWND box = statusBox_;
  if (IsWindow(box)) {
    CatchUpStatusBox();  // the box keeps every line logged into it
    KillTimer(box, kCatchUpTimerId);
    RemoveWindowSubclass(box, &DebugLog::StatusBoxProc, kStatusBoxSubclassId);
  }
  statusBox_ = nullptr;
  pending_.clear();
}

LRESULT CALLBACK DebugLog::StatusBoxProc(HWND box, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
  auto* log = reinterpret_cast<DebugLog*>(self);
  if (msg == WM_TIMER && wp == kCatchUpTimerId) {
    log->CatchUpStatusBox();
    return 0;
  }
  if (ReadsOrSetsText(msg)) log->CatchUpStatusBox();
  if (msg == WM_NCDESTROY) {
    // The box goes with its window: what had not reached it goes too.
    RemoveWindowSubclass(box, &DebugLog::StatusBoxProc, kStatusBoxSubclassId);
    if (log->statusBox_ == box) {
      log->statusBox_ = nullptr;
      log->pending_.clear();
    }
  }
  return DefSubclassProc(box, msg, wp, lp);
}

// The line waits for the box's next catch-up; the first waiting line starts its timer, whose
// tick comes once the thread has nothing else to handle.
void DebugLog::PrependToStatusBox(const std::string& text) {
  if (!statusBox_) return;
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
  if (pending_.empty()) SetTimer(statusBox_, kCatchUpTimerId, USER_TIMER_MINIMUM, nullptr);
  pending_.push_back(std::move(line));
}

// The waiting lines at the top, the oldest lines cut off at the bottom: the box is told only
// what changes (a selection replaced at each end), never read or rewritten whole, so a burst of
// lines costs one change however full the box is. Counted in the box's own (UTF-16) characters.
void DebugLog::CatchUpStatusBox() {
  if (pending_.empty() || !statusBox_) return;
  KillTimer(statusBox_, kCatchUpTimerId);
  // Taken out first: the box's own messages below find nothing waiting.
  std::vector<std::wstring> lines;
  lines.swap(pending_);
  if (!IsWindow(statusBox_)) return;
  const std::size_t before = static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(statusBox_)));
  if (before != boxLines_.Size()) {
    // Changed behind the log's back (or never seen): its lines are counted once from its text.
    boxLines_.Reset(WholeText(statusBox_));
  }
  // Each line as if it had gone in on its own: the cut after each; the newest at the top.
  std::size_t kept = boxLines_.Size();
  for (const std::wstring& line : lines) kept = boxLines_.Prepend(line);
  std::wstring burst;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) burst += *line + L"\r\n";
  // A box that does not scroll takes no more text than it shows, and one with a smaller limit
  // no more than that, when a selection is replaced: such a box is set whole.
  const LONG style = GetWindowLongW(statusBox_, GWL_STYLE);
  const bool takesLines = (style & ES_MULTILINE) && (style & ES_AUTOVSCROLL) &&
                          static_cast<std::size_t>(SendMessageW(statusBox_, EM_GETLIMITTEXT, 0, 0)) >= kept;
  if (!takesLines) {
    const std::wstring rest = WholeText(statusBox_);
    SetWindowTextW(statusBox_, (burst + rest).substr(0, kept).c_str());
  } else if (kept < burst.size()) {
    SetWindowTextW(statusBox_, burst.substr(0, kept).c_str());  // one text longer than the box
  } else {
    const std::size_t oldKept = kept - burst.size();
    if (oldKept < before) {
      SendMessageW(statusBox_, EM_SETSEL, oldKept, before);
      SendMessageW(statusBox_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    SendMessageW(statusBox_, EM_SETSEL, 0, 0);
    SendMessageW(statusBox_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(burst.c_str()));
    // Whatever the box did not take, the lines are counted again from what it holds.
    if (static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(statusBox_))) != kept)
      boxLines_.Reset(WholeText(statusBox_));
  }
  // The newest line in view, as a box set anew would show it, and shown at once.
  SendMessageW(statusBox_, EM_SETSEL, 0, 0);
  SendMessageW(statusBox_, EM_SCROLLCARET, 0, 0);
  if (IsWindowVisible(statusBox_)) UpdateWindow(statusBox_);
}

void DebugLog::LogStatus(const std::string& text) {
  if (PluginSettings().DebugLog) {
    if (!file_ && !openFailed_) OpenFile();
    WriteLine(MessageLine(ShortDateNow(), LongTimeNow(), text));
  }
  PrependToStatusBox(text);
}

}  // namespace qx::config
