/*
 * Starts the plug-in program as a child process tied to a job, plays the host through HostSession,
 * and collects the plug-in's trace lines from a mailslot reader shared by the whole suite. SetUp
 * drains old traces, creates the host, starts the plug-in and waits for it to announce itself.
 * TearDown closes the plug-in's window and waits for the process before both are destroyed. The
 * remaining helpers pump the host's messages while they poll for statuses, traces, dialogs of the
 * plug-in's thread or the end of a process, so the plug-in never blocks on a host that is not
 * answering. Options are registry values written before a test starts the plug-in.
 */
#include "tests/e2e/plugin_fixture.h"

namespace qx::testing {

// Created once per suite in SetUpTestSuite and deleted in TearDownTestSuite; each test's SetUp
// checks it first.
TraceReader* PluginTest::reader_ = nullptr;

// The test program's own path is cut at its last backslash; the plug-in and helper programs are
// started from this folder.
std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path);
  return s.substr(0, s.find_last_of('\\'));
}

ChildProcess::ChildProcess(const std::string& exeName, const std::string& args, const std::string& outputPath) {
  // A job that ends the plug-in with the test, even when the test itself dies.
  job_.Reset(CreateJobObjectA(nullptr, nullptr));
  // If the job cannot be created, the process is still started, but without the kill-on-close tie.
  if (job_) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  // The program path is quoted so a folder with spaces still parses; arguments follow after one
  // space.
  std::string commandLine = "\"" + ProgramFolder() + "\\" + exeName + "\"" + (args.empty() ? "" : " " + args);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  win::UniqueHandle output;
  if (!outputPath.empty()) {
    // The handle must be inheritable, or the child could not write to it.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    output.Reset(CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = output.Get();
    si.hStdError = output.Get();
  }
  PROCESS_INFORMATION pi = {};
  // Handles are inherited only when output is redirected.
  if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, output ? TRUE : FALSE, 0, nullptr, nullptr, &si,
                     &pi)) {
    // Only the process handle is kept; the primary thread's handle is closed at once.
    CloseHandle(pi.hThread);
    process_.Reset(pi.hProcess);
    if (job_) AssignProcessToJobObject(job_.Get(), pi.hProcess);
  }
}

ChildProcess::~ChildProcess() {
  // A process still running is ended with exit code 99 and waited for up to 10 seconds before its
  // handle is closed.
  if (process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.Get(), 99);
    WaitForSingleObject(process_.Get(), 10000);
  }
}

std::optional<DWORD> ChildProcess::WaitForExit(DWORD timeoutMs) {
  // Gives nothing when the process never started or has not ended within the limit.
  if (!process_ || WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_.Get(), &code);
  return code;
}

void PluginTest::SetUpTestSuite() { reader_ = new TraceReader(); }

void PluginTest::TearDownTestSuite() {
  delete reader_;
  reader_ = nullptr;
}

void PluginTest::SetUp() {
  // Stale lines left by an earlier test are drained and discarded before this test's Traces start.
  ASSERT_TRUE(reader_ && reader_->Ok()) << "the trace mailslot is taken; is a trace viewer running?";
  DrainTraces();
  Traces.clear();
  host = std::make_unique<host::HostSession>();
  ASSERT_TRUE(host->Ok());
  plugin = std::make_unique<ChildProcess>();
  ASSERT_TRUE(plugin->Started());
  ASSERT_TRUE(host->Enumerate(kReplyTimeoutMs)) << "the plug-in did not announce itself";
}

void PluginTest::TearDown() {
  // Close the plug-in's window and make sure the program is gone before the next test.
  if (host && host->PluginWindow() && IsWindow(host->PluginWindow())) {
    PostMessageA(host->PluginWindow(), WM_CLOSE, 0, 0);
    host->PumpUntil([this] { return !IsWindow(host->PluginWindow()); }, kReplyTimeoutMs);
  }
  if (plugin) plugin->WaitForExit(kReplyTimeoutMs);
  plugin.reset();
  host.reset();
}

void PluginTest::DrainTraces() {
  if (!reader_) return;
  // Each line is cut after its first ']', which removes the tick prefix; a line without ']' is
  // kept whole.
  while (auto line = reader_->TryRead()) {
    const auto close = line->find(']');
    Traces.push_back(close == std::string::npos ? *line : line->substr(close + 1));
  }
}

bool PluginTest::SeenTrace(const std::string& line) const {
  for (const auto& t : Traces)
    if (t == line) return true;
  return false;
}

bool PluginTest::WaitForTrace(const std::string& line, DWORD timeoutMs) {
  return host->PumpUntil(
      [&] {
        DrainTraces();
        return SeenTrace(line);
      },
      timeoutMs);
}

namespace {

constexpr const char kOptions[] = "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin\\Options";

// Input and result of a window search: `thread` limits matches to the plug-in's UI thread, `found`
// stays null until a match, and "#32770" is the dialog class message boxes use.
struct BoxSearch {
  DWORD thread;
  std::string text;
  HWND found;
  const char* windowClass = "#32770";
};

BOOL CALLBACK FindStaticWithText(HWND child, LPARAM p) {
  auto* s = reinterpret_cast<BoxSearch*>(p);
  char cls[32] = {};
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "Static") != 0) return TRUE;
  char text[1024] = {};
  GetWindowTextA(child, text, sizeof text);
  if (std::string(text).find(s->text) == std::string::npos) return TRUE;
  // A matching static reports its parent window, the dialog, not the static itself.
  s->found = GetParent(child);
  return FALSE;
}

BOOL CALLBACK FindBox(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<BoxSearch*>(p);
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  // Only top-level windows of the wanted class on the plug-in's thread are checked: first their
  // title, then their Static children.
  if (lstrcmpA(cls, s->windowClass) != 0 || GetWindowThreadProcessId(w, nullptr) != s->thread) return TRUE;
  char title[1024] = {};
  GetWindowTextA(w, title, sizeof title);
  if (std::string(title).find(s->text) != std::string::npos) {
    s->found = w;
    return FALSE;
  }
  EnumChildWindows(w, &FindStaticWithText, p);
  return s->found ? FALSE : TRUE;
}

BOOL CALLBACK FindEdit(HWND child, LPARAM p) {
  char cls[32] = {};
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "Edit") != 0) return TRUE;
  *reinterpret_cast<HWND*>(p) = child;
  return FALSE;
}

}  // namespace

void SetPluginOption(const char* name, const char* value) {
  HKEY key = nullptr;
  // KEY_WOW64_32KEY writes the 32-bit registry view; if the key cannot be created or opened,
  // nothing is written.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  // The stored size counts the terminating null, as REG_SZ values expect.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
  RegCloseKey(key);
}

void RemovePluginOption(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, KEY_WRITE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

std::string StatusBox(HWND plugin) {
  HWND edit = nullptr;
  EnumChildWindows(plugin, &FindEdit, reinterpret_cast<LPARAM>(&edit));
  if (!edit) return "<no status box>";
  // WM_GETTEXT returns the number of characters copied, and the string is cut to that, so the zero
  // padding never reaches the caller.
  std::string text(65536, '\0');
  const LRESULT n = SendMessageA(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

HWND PluginTest::WaitForPluginWindow(const char* windowClass, const std::string& text, DWORD timeoutMs) {
  // The thread of the plug-in's window is the one whose top-level windows are searched.
  BoxSearch search{GetWindowThreadProcessId(host->PluginWindow(), nullptr), text, nullptr, windowClass};
  host->PumpUntil(
      [&] {
        EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      timeoutMs);
  return search.found;
}

std::optional<DWORD> PluginTest::WaitForPluginExit(DWORD timeoutMs) {
  // The host pumps while waiting, so a plug-in blocked in a send to the host can still finish;
  // WaitForExit(0) then gives the exit code, or nothing if the process is still running.
  host->PumpUntil([this] { return WaitForSingleObject(plugin->Handle(), 0) == WAIT_OBJECT_0; }, timeoutMs);
  return plugin->WaitForExit(0);
}

std::optional<DWORD> PluginTest::RunToEnd(const std::string& exeName, const std::string& args, DWORD timeoutMs) {
  ChildProcess child(exeName, args);
  if (!child.Started()) return std::nullopt;
  host->PumpUntil([&] { return WaitForSingleObject(child.Handle(), 0) == WAIT_OBJECT_0; }, timeoutMs);
  return child.WaitForExit(0);
}

std::string PluginTest::NextStatus(DWORD timeoutMs) {
  host::Received r;
  // Both record kinds count: an "exstatus" with status 32 and text "Ready for exposure!" gives "32
  // Ready for exposure!", a plain "status" 16 gives "16".
  if (!host->WaitFor([](const host::Received& x) { return x.Record.Kind == "status" || x.Record.Kind == "exstatus"; },
                     timeoutMs, &r))
    return {};
  std::string s = r.Record.Field("status");
  if (r.Record.Kind == "exstatus") s += " " + r.Record.Field("text");
  StatusesSeen.push_back(s);
  return s;
}

bool PluginTest::WaitForStatus(const std::string& expected, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    // The unsigned difference stays correct across a GetTickCount wraparound; each NextStatus gets
    // only the time left, so skipped statuses cannot stretch the total limit.
    const DWORD spent = GetTickCount() - start;
    if (spent >= timeoutMs) return false;
    const std::string s = NextStatus(timeoutMs - spent);
    if (s.empty()) return false;
    if (s == expected) return true;
  }
}

HWND PluginTest::WaitForPluginMessageBox(const std::string& text, DWORD timeoutMs) {
  return WaitForPluginWindow("#32770", text, timeoutMs);
}

void PluginTest::Handshake() {
  // The initialise message must be accepted (-1) and answered with status 16 before any other
  // command is answered.
  ASSERT_EQ(host->SendInitialize(), -1);
  host::Received r;
  ASSERT_TRUE(host->WaitForKind("status", kReplyTimeoutMs, &r));
  ASSERT_EQ(r.Record.Field("status"), "16");
}

}  // namespace qx::testing
