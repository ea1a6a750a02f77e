#pragma once
// What the setup program's test needs of the machine it runs on: programs run to their end with
// their output kept, programs left running until the test is done with them, registry values in
// the 32-bit view, files and folders.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/win/handles.h"

namespace qx::setup_test {

// Generous limits: they only end a run that would hang.
constexpr DWORD kProgramTimeoutMs = 300000;
constexpr DWORD kExitTimeoutMs = 60000;

struct RunResult {
  bool Ended = false;  // false: it did not end within the limit and was ended
  DWORD ExitCode = 0;
  std::string Output;  // standard output and error
};

// Runs `commandLine` to its end; a program still running after `timeoutMs` is ended.
RunResult RunToEnd(const std::string& commandLine, DWORD timeoutMs = kProgramTimeoutMs);

// A program that runs while the test needs it; ended with the object at the latest.
class RunningProgram {
 public:
  explicit RunningProgram(const std::string& commandLine);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  bool Started() const { return static_cast<bool>(process_); }
  // Its exit code once it has ended within `timeoutMs`.
  std::optional<DWORD> WaitForExit(DWORD timeoutMs = kExitTimeoutMs);

 private:
  win::UniqueHandle job_;
  win::UniqueHandle process_;
};

// HKEY_LOCAL_MACHINE in the 32-bit view, which our programs use, or in `view` (KEY_WOW64_64KEY:
// the view of 64-bit programs on 64-bit Windows; on 32-bit Windows both are one).
std::optional<std::string> MachineString(const std::string& key, const std::string& name = "",
                                         REGSAM view = KEY_WOW64_32KEY);
bool MachineKeyExists(const std::string& key, REGSAM view = KEY_WOW64_32KEY);
bool SetMachineString(const std::string& key, const std::string& name, const std::string& value,
                      REGSAM view = KEY_WOW64_32KEY);
std::optional<DWORD> MachineDword(const std::string& key, const std::string& name);
bool SetMachineDword(const std::string& key, const std::string& name, DWORD value);

// Everything below HKEY_LOCAL_MACHINE\`key`, in the 32-bit and the 64-bit view (one view on
// 32-bit Windows), as text: one line per key and per value with its type and data. Empty when
// the key is absent in both views. Two snapshots are equal exactly when nothing there changed.
std::string KeySnapshot(const std::string& key);

// The folder of the running test program (the build's bin folder), without a trailing backslash.
std::string ProgramFolder();
// A shell folder (CSIDL_...), without a trailing backslash.
std::string ShellFolder(int csidl);
// Whether this 32-bit program runs on 64-bit Windows (WOW64).
bool OnWow64();
// The system folder of the machine's own programs: on 64-bit Windows, where this 32-bit program
// sees syswow64 as its system folder, the 64-bit one (reached through Sysnative); otherwise the
// system folder.
std::string NativeSystemFolder();
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& text);
// The first file matching `pattern` (a path with wildcards), or empty.
std::string FindFile(const std::string& pattern);

// A file's whole version resource; empty when it has none.
std::vector<char> VersionBlock(const std::string& path);
// The string `name` of a file's version resource (US English, Unicode block); empty when absent.
std::string VersionText(const std::string& path, const char* name);

}  // namespace qx::setup_test
