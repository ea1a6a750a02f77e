#pragma once
// Runs the plug-in program next to the test, plays the host with HostSession and reads the
// plug-in's trace lines. The plug-in is always ended when the fixture goes.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "common/win/handles.h"
#include "tools/qxhost/host_session.h"
#include "tools/traceview/trace_reader.h"

namespace qx::testing {

// Generous limits: the tests wait for events, these only end a test that would hang.
constexpr DWORD kReplyTimeoutMs = 20000;

std::string ProgramFolder();

// A program of the test's own folder, ended with the test at the latest.
class ChildProcess {
 public:
  // Starts `exeName` with `args`; with an output path its standard output and error go there.
  explicit ChildProcess(const std::string& exeName = "QRT4400XPlugin.exe", const std::string& args = "",
                        const std::string& outputPath = "");
  ~ChildProcess();
  bool Started() const { return static_cast<bool>(process_); }
  HANDLE Handle() const { return process_.Get(); }
  // Waits for the process to end; its exit code, or nothing when it is still running.
  std::optional<DWORD> WaitForExit(DWORD timeoutMs);

 private:
  win::UniqueHandle job_;
  win::UniqueHandle process_;
};

// Values of the plug-in's Options key (machine part, 32-bit view) in the test's Wine prefix.
void SetPluginOption(const char* name, const char* value);
void RemovePluginOption(const char* name);

// The plug-in's status box, read across the process boundary.
std::string StatusBox(HWND plugin);

class PluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Pumps messages and reads trace lines until one equal to `line` (tick prefix removed)
  // arrives; every line read is kept in Traces.
  bool WaitForTrace(const std::string& line, DWORD timeoutMs = kReplyTimeoutMs);
  bool SeenTrace(const std::string& line) const;
  void Handshake();
  // A message box of the plug-in's (a dialog window of its thread) whose text contains
  // `text`; null when none shows within the limit.
  HWND WaitForPluginMessageBox(const std::string& text, DWORD timeoutMs = kReplyTimeoutMs);
  // A top-level window of the plug-in's thread of class `windowClass` whose text or whose
  // children's text contains `text`; null when none shows within the limit.
  HWND WaitForPluginWindow(const char* windowClass, const std::string& text, DWORD timeoutMs = kReplyTimeoutMs);
  // The next status the host receives (either record kind), as "32 Ready for exposure!" or
  // "16"; empty when none comes within the limit.
  std::string NextStatus(DWORD timeoutMs = kReplyTimeoutMs);
  // Waits for the status `expected` (as NextStatus gives it), skipping others; the ones seen
  // on the way are kept in StatusesSeen.
  bool WaitForStatus(const std::string& expected, DWORD timeoutMs = kReplyTimeoutMs);
  std::vector<std::string> StatusesSeen;
  // Waits for the plug-in's process to end while the host keeps answering; its exit code.
  std::optional<DWORD> WaitForPluginExit(DWORD timeoutMs = kReplyTimeoutMs);
  // Runs `exeName` with `args` to its end while the host keeps answering; its exit code.
  std::optional<DWORD> RunToEnd(const std::string& exeName, const std::string& args, DWORD timeoutMs = kReplyTimeoutMs);
  static std::uint32_t H32(HWND h) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)); }

  std::unique_ptr<ChildProcess> plugin;
  std::unique_ptr<host::HostSession> host;
  std::vector<std::string> Traces;

 private:
  void DrainTraces();
  static TraceReader* reader_;
};

}  // namespace qx::testing
