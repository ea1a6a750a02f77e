#include "plugin/config/sensor_list_win32.h"

#include "common/win/file_paths.h"
#include "plugin/config/debug_log.h"
#include "plugin/config/language_win32.h"

namespace qx::config {

void WaitSeconds(int seconds) {
  // A monotonic clock: a wall clock set back (or forward) while waiting must not stretch a
  // one-second wait into an hour or cut it to nothing.
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG wait = 1000ULL * static_cast<ULONGLONG>(seconds > 0 ? seconds : 0);
  for (ULONGLONG elapsed = 0; elapsed < wait; elapsed = GetTickCount64() - start) {
    DoEvents();
    const ULONGLONG left = wait - elapsed;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left < 50 ? left : 50), QS_ALLINPUT);
  }
}

bool Win32SensorListHost::FileExists(const std::string& path) { return win::IsFile(path); }

bool Win32SensorListHost::FolderExists(const std::string& path) { return win::IsFolder(path); }

bool Win32SensorListHost::CopyFileOver(const std::string& from, const std::string& to) {
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
}

void Win32SensorListHost::Log(const std::string& text) { LogStatus(text); }

}  // namespace qx::config
