#include "plugin/config/sensor_list_win32.h"

#include "plugin/config/debug_log.h"
#include "plugin/config/language_win32.h"

namespace qx::config {

namespace {

// Local time in whole seconds.
ULONGLONG NowSeconds() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  ULARGE_INTEGER v;
  v.LowPart = ft.dwLowDateTime;
  v.HighPart = ft.dwHighDateTime;
  return v.QuadPart / 10000000ULL;
}

}  // namespace

void WaitSeconds(int seconds) {
  const ULONGLONG until = NowSeconds() + static_cast<ULONGLONG>(seconds > 0 ? seconds : 0);
  while (until > NowSeconds()) {
    DoEvents();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

bool Win32SensorListHost::FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32SensorListHost::FolderExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32SensorListHost::CopyFileOver(const std::string& from, const std::string& to) {
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
}

void Win32SensorListHost::Log(const std::string& text) { LogStatus(text); }

}  // namespace qx::config
