/*
 * Starts qxhost.exe from the test program's folder as a child process with a model file and a log
 * file, waits for its window, and ends it when the ReferenceHost is destroyed. File names carry
 * the process id and a serial, so hosts do not share files.
 */
#include "tests/link/link_test_support.h"

#include <fstream>
#include <sstream>

namespace qx::link::test {

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path);
  // With no backslash, find_last_of gives npos and npos + 1 wraps to 0, so the result is empty.
  return p.substr(0, p.find_last_of('\\') + 1);
}

namespace {

struct Find {
  DWORD Process;
  HWND Found;
};

BOOL CALLBACK FindProcessWindow(HWND w, LPARAM lp) {
  auto* f = reinterpret_cast<Find*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  // Stops the enumeration at the first top-level window of the child whose class name starts with
  // "Thunder".
  if (pid == f->Process && std::string(cls).rfind("Thunder", 0) == 0) {
    f->Found = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

ReferenceHost::ReferenceHost(const std::vector<std::string>& model, const std::string& title) {
  static int serial = 0;
  const std::string base =
      ProgramFolder() + "qxhost_link_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial);
  modelPath_ = base + ".model";
  logPath_ = base + ".log";
  // An old log is removed so that Log shows only this host's requests.
  DeleteFileA(logPath_.c_str());
  {
    std::ofstream m(modelPath_);
    m << "title " << title << "\n";
    for (const auto& line : model) m << line << "\n";
  }
  std::string cmd =
      "\"" + ProgramFolder() + "qxhost.exe\" --control --model \"" + modelPath_ + "\" --log \"" + logPath_ + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // CreateProcessA may write into its command line, so it gets a writable, zero-ended copy.
  std::vector<char> line(cmd.begin(), cmd.end());
  line.push_back(0);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process_)) return;
  // Generous limit: the window normally appears within a second.
  for (int i = 0; i < 3000 && !window_; ++i) {
    Find f{process_.dwProcessId, nullptr};
    EnumWindows(&FindProcessWindow, reinterpret_cast<LPARAM>(&f));
    window_ = f.Found;
    if (!window_) {
      // Each scan that finds no window waits 10 ms on the process, about 30 s at most, and gives
      // up at once if the host exits.
      if (WaitForSingleObject(process_.hProcess, 10) == WAIT_OBJECT_0) break;
    }
  }
}

ReferenceHost::~ReferenceHost() {
  if (process_.hProcess) {
    // A host still running is first asked to close, then killed if it has not exited within 10 s.
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
      if (window_ && IsWindow(window_)) PostMessageA(window_, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  DeleteFileA(modelPath_.c_str());
  DeleteFileA(logPath_.c_str());
}

std::string ReferenceHost::Log() const {
  std::ifstream f(logPath_);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool ReferenceHost::Exited(DWORD waitMs) {
  return process_.hProcess && WaitForSingleObject(process_.hProcess, waitMs) == WAIT_OBJECT_0;
}

}  // namespace qx::link::test
