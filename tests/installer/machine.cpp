/*
 * Gives the installer test its access to the machine: running programs, reading and writing
 * HKEY_LOCAL_MACHINE values, dumping a registry subtree as text, and file, folder and
 * version-resource queries. Programs run inside a kill-on-close job, so closing the job handle
 * ends them and the processes they started. RunToEnd sends a child's output to an inheritable
 * temporary file and reads it back once all handles are closed. The registry helpers open and
 * close their key on each call and share no state.
 */
#include "tests/installer/machine.h"

#include <shlobj.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "common/registry/win32_registry.h"

namespace qx::setup_test {

namespace {

// A job that ends the program (and what it started) when the job handle closes.
win::UniqueHandle KillOnCloseJob() {
  win::UniqueHandle job(CreateJobObjectA(nullptr, nullptr));
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    // If CreateJobObjectA fails, an empty handle comes back, and Start then leaves the process
    // outside any job.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  return job;
}

// The command line is taken by value because CreateProcessA may write into its buffer.
win::UniqueHandle Start(std::string commandLine, HANDLE output, const win::UniqueHandle& job) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  // Standard output and error both go to the one handle, and handles are inherited only in this
  // case. Without `output`, the child keeps its default standard handles.
  if (output) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = output;
    si.hStdError = output;
  }
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, output ? TRUE : FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return {};
  }
  // Only the process handle is needed, and closing the thread handle does not stop the thread.
  CloseHandle(pi.hThread);
  // A process left outside the job is not ended when the job handle closes.
  if (job) AssignProcessToJobObject(job.Get(), pi.hProcess);
  return win::UniqueHandle(pi.hProcess);
}

}  // namespace

RunResult RunToEnd(const std::string& commandLine, DWORD timeoutMs) {
  RunResult result;
  char temp[MAX_PATH] = {}, file[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  // With 0 as the unique number, GetTempFileNameA creates an empty, uniquely named file, which
  // CREATE_ALWAYS then reopens.
  GetTempFileNameA(temp, "qxo", 0, file);
  {
    // bInheritHandle is TRUE, so the child can use the output handle passed through STARTUPINFO.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    win::UniqueHandle output(CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    // This block closes the output, job and process handles before the file is read. Closing the
    // job ends any leftover descendants that could still be writing.
    win::UniqueHandle job = KillOnCloseJob();
    win::UniqueHandle process = Start(commandLine, output.Get(), job);
    if (!process) {
      result.Output = "cannot start: " + commandLine + " (error " + std::to_string(GetLastError()) + ")";
      DeleteFileA(file);
      return result;
    }
    // A timeout and a failed wait both count as not ended, and ExitCode then stays 0.
    result.Ended = WaitForSingleObject(process.Get(), timeoutMs) == WAIT_OBJECT_0;
    if (result.Ended) {
      GetExitCodeProcess(process.Get(), &result.ExitCode);
    } else {
      // The second wait lets termination complete before the handles close.
      TerminateProcess(process.Get(), 99);
      WaitForSingleObject(process.Get(), kExitTimeoutMs);
    }
  }
  // Inside this namespace, unqualified ReadFile finds the helper below, not the Win32 function.
  result.Output = ReadFile(file);
  DeleteFileA(file);
  return result;
}

// job_ is declared before process_, so it exists when Start uses it. It is also destroyed after
// process_, which ends whatever the program started.
RunningProgram::RunningProgram(const std::string& commandLine) : job_(KillOnCloseJob()) {
  // On failure process_ stays empty, so Started is false and WaitForExit returns nullopt.
  process_ = Start(commandLine, nullptr, job_);
}

RunningProgram::~RunningProgram() {
  // Only a process that is still running, where the 0 ms wait times out, is terminated.
  if (process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.Get(), 99);
    WaitForSingleObject(process_.Get(), kExitTimeoutMs);
  }
}

std::optional<DWORD> RunningProgram::WaitForExit(DWORD timeoutMs) {
  // nullopt means not started, timed out or a failed wait, so the program may still be running.
  if (!process_ || WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_.Get(), &code);
  return code;
}

std::optional<std::string> MachineString(const std::string& key, const std::string& name, REGSAM view) {
  win::UniqueKey k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, k.Put()) != ERROR_SUCCESS)
    return std::nullopt;
  std::vector<char> buffer(4096);
  // One byte is kept back so the buffer always ends with a zero. Values of 4096 bytes or more fail
  // and give nullopt.
  DWORD type = 0, size = static_cast<DWORD>(buffer.size() - 1);
  // An empty name reads the key's default value.
  if (RegQueryValueExA(k.Get(), name.empty() ? nullptr : name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return std::nullopt;
  }
  // strnlen drops the stored terminator: "abc" stored as 4 bytes gives size 4 and the result
  // "abc". REG_EXPAND_SZ comes back unexpanded.
  return std::string(buffer.data(), strnlen(buffer.data(), size));
}

bool MachineKeyExists(const std::string& key, REGSAM view) {
  win::UniqueKey k;
  // A key that exists but refuses KEY_QUERY_VALUE reads as absent.
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, k.Put()) == ERROR_SUCCESS;
}

bool SetMachineString(const std::string& key, const std::string& name, const std::string& value, REGSAM view) {
  win::UniqueKey k;
  // The key is opened, or created when missing.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, k.Put(),
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The size counts the terminating zero; an empty name sets the default value.
  return RegSetValueExA(k.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

std::optional<DWORD> MachineDword(const std::string& key, const std::string& name) {
  win::UniqueKey k;
  // DWORDs always use the 32-bit view.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, k.Put()) != ERROR_SUCCESS)
    return std::nullopt;
  // A value larger than 4 bytes fails and gives nullopt.
  DWORD value = 0, size = sizeof value, type = 0;
  if (RegQueryValueExA(k.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return value;
}

bool SetMachineDword(const std::string& key, const std::string& name, DWORD value) {
  win::UniqueKey k;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, k.Put(),
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return RegSetValueExA(k.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path);
  // Without a backslash, npos keeps the whole string.
  return s.substr(0, s.find_last_of('\\'));
}

namespace {

void SnapshotKey(HKEY key, const std::string& path, std::string& out) {
  out += "[" + path + "]\n";
  // A value name holds at most 16383 characters. A value over 64 KiB fails and becomes a "?" line
  // instead of stopping the walk.
  std::vector<char> name(16384);
  std::vector<BYTE> data(1 << 16);
  for (DWORD i = 0;; ++i) {
    // The sizes are reset on each pass because each call overwrites them with actual lengths.
    DWORD nameSize = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
    const LONG rc = RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) {
      out += "  ? value " + std::to_string(i) + " error " + std::to_string(rc) + "\n";
      continue;
    }
    out += "  " + std::string(name.data(), nameSize) + " type " + std::to_string(type) + " =";
    static const char kHex[] = "0123456789abcdef";
    // Data is written as space-separated lowercase hex bytes, e.g. bytes 0x0A and 0xFF give " 0a
    // ff".
    for (DWORD b = 0; b < dataSize; ++b) {
      out += ' ';
      out += kHex[data[b] >> 4];
      out += kHex[data[b] & 15];
    }
    out += "\n";
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    // Any error, not only the end of the list, stops the subkey walk.
    if (RegEnumKeyExA(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::string child(name.data(), nameSize);
    win::UniqueKey sub;
    if (RegOpenKeyExA(key, child.c_str(), 0, KEY_READ, sub.Put()) == ERROR_SUCCESS) {
      SnapshotKey(sub.Get(), path + "\\" + child, out);
    } else {
      out += "[" + path + "\\" + child + "] unreadable\n";
    }
  }
}

}  // namespace

std::string KeySnapshot(const std::string& key) {
  std::string out;
  // Each view that opens adds its own section, with a "32:" or "64:" prefix.
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    win::UniqueKey k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, k.Put()) == ERROR_SUCCESS) {
      SnapshotKey(k.Get(), view == KEY_WOW64_32KEY ? "32:" + key : "64:" + key, out);
    }
  }
  return out;
}

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = {};
  // CSIDL_FLAG_CREATE creates the folder when missing; failure gives an empty string.
  if (FAILED(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  std::string s(path);
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

bool OnWow64() {
  BOOL wow64 = FALSE;
  // A failed IsWow64Process call counts as not WOW64.
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::string NativeSystemFolder() {
  return OnWow64() ? ShellFolder(CSIDL_WINDOWS) + "\\Sysnative" : ShellFolder(CSIDL_SYSTEM);
}

bool FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  // Any failure, whether missing or access denied, reads as absent.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened reads as an empty string.
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string FindFile(const std::string& pattern) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return {};
  FindClose(find);
  // cFileName holds only the name, so the pattern's folder is put in front: "C:\a\*.log" matching
  // x.log gives "C:\a\x.log". Without a backslash, npos + 1 is 0 and the name stands alone.
  return pattern.substr(0, pattern.find_last_of('\\') + 1) + data.cFileName;
}

std::vector<char> VersionBlock(const std::string& path) {
  DWORD ignored = 0;
  // A size of 0 means there is no version resource or the call failed.
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
  return data;
}

std::string VersionText(const std::string& path, const char* name) {
  std::vector<char> data = VersionBlock(path);
  if (data.empty()) return {};
  char* value = nullptr;
  UINT len = 0;
  const std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
  // value points into data and len includes the terminator, so the text is copied and cut before
  // data is freed.
  if (!VerQueryValueA(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &len) || !value) return {};
  return std::string(value, strnlen(value, len));
}

}  // namespace qx::setup_test
