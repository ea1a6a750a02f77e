#include "tests/twain/sample_app/twain_prefix.h"

#include <shlobj.h>
#include <windows.h>

#include "tests/installer/machine.h"

namespace qx::twain_test {

namespace {

using setup_test::FileExists;
using setup_test::ShellFolder;

// The sample application's console program below a Program Files folder.
constexpr const char* kConsoleBelowProgramFiles =
    "\\TWAIN Working Group\\TWAIN 2.4 App Sample\\win32\\TWAIN_APP_CMD32.exe";

const std::string kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QRT4400X Plugin";

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

bool CopyInto(const std::string& from, const std::string& to, std::string& why) {
  if (CopyFileA(Backslashed(from).c_str(), to.c_str(), FALSE)) return true;
  why = "cannot copy " + from + " to " + to + " (error " + std::to_string(GetLastError()) + ")";
  return false;
}

}  // namespace

std::string InstallSampleApplication(const std::string& msiPath, std::string& why) {
  // A 32-bit MSI: in a 64-bit prefix it goes to "Program Files (x86)", which is what a 32-bit
  // program is told Program Files is.
  const std::string console = ShellFolder(CSIDL_PROGRAM_FILES) + kConsoleBelowProgramFiles;
  if (FileExists(console)) return console;
  const auto r = setup_test::RunToEnd("msiexec.exe /i \"" + Backslashed(msiPath) + "\" /qn");
  if (!r.Ended || r.ExitCode != 0 || !FileExists(console)) {
    why = "msiexec /i " + msiPath + " /qn ended with " + std::to_string(r.ExitCode) + ": " + r.Output;
    return {};
  }
  return console;
}

bool InstallSourceManager(const std::string& dllPath, std::string& why) {
  // The sample application's MSI brings a manager of its own; ours, the one the tests know,
  // replaces it.
  return CopyInto(dllPath, ShellFolder(CSIDL_SYSTEM) + "\\TWAINDSM.dll", why);
}

std::string SourceFolder() { return ShellFolder(CSIDL_WINDOWS) + "\\twain_32\\Quendrix"; }

bool InstallDataSource(const std::string& programFolder, std::string& why) {
  const std::string to = SourceFolder();
  if (SHCreateDirectoryExA(nullptr, to.c_str(), nullptr) != ERROR_SUCCESS && !setup_test::FolderExists(to)) {
    why = "cannot make " + to;
    return false;
  }
  if (!CopyInto(programFolder + "\\QRT4400X.ds", to + "\\QRT4400X.ds", why)) return false;
  if (!setup_test::SetMachineString(kUninstallKey, "InstallLocation", programFolder)) {
    why = "cannot write InstallLocation of " + kUninstallKey;
    return false;
  }
  return true;
}

}  // namespace qx::twain_test
