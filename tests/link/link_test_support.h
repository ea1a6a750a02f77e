#pragma once
// What the Windows tests of the host link share: a reference host started as a child process
// with a model, fake services with a manual clock, and a wait for a window with a generous limit.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/appl.h"
#include "link/link_services.h"

namespace qx::link::test {

// A clock that only moves when the code under test pauses: every pause advances it by Step
// milliseconds and lets the thread take its messages for up to 1 ms of real time.
class ManualClock : public Clock {
 public:
  std::uint64_t NowMs() override { return now; }
  void Pause() override {
    now += step;
    MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  std::uint64_t now = 1000000;
  std::uint64_t step = 1;
};

struct FakeHostInfo : HostInfoSource {
  Result Get(HostInfo& info, std::string&) override {
    if (missing) return Result::ProviderMissing;
    info = data;
    return Result::Ok;
  }
  HostInfo data{"Quendrix AB", "Quendrix 3", "", 3, 1, 1199};
  bool missing = false;
};

struct RecordingNotifier : Notifier {
  void Inform(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

struct RecordingLauncher : Launcher {
  bool Launch(const std::string& commandLine, std::string&) override {
    launched.push_back(commandLine);
    return false;
  }
  std::vector<std::string> launched;
};

struct FakeMachine : MachineInfo {
  std::string ComputerName() override { return "PC1"; }
  std::string Environment(const std::string& name) override {
    return name == "clientname" ? client : name == "TEMP" ? "C:\\tmp" : "";
  }
  std::string MachineSetting(const std::string&, const std::string& section, const std::string& key) override {
    for (const auto& s : settings) {
      if (s[0] == section && s[1] == key) return s[2];
    }
    return {};
  }
  std::string client;
  std::vector<std::vector<std::string>> settings;
};

struct Fakes {
  ManualClock clock;
  FakeHostInfo host;
  RecordingNotifier notify;
  RecordingLauncher launch;
  FakeMachine machine;
  ApplServices Services(PatientDatabase* db = nullptr) {
    return ApplServices{&clock, &host, &notify, &launch, &machine, db};
  }
};

// The folder of this test program (and of qxhost.exe), with a trailing backslash.
std::string ProgramFolder();

// A running `qxhost --control` with the given model lines; ended when the object goes.
class ReferenceHost {
 public:
  explicit ReferenceHost(const std::vector<std::string>& model, const std::string& title = "Quendrix 3");
  ~ReferenceHost();
  ReferenceHost(const ReferenceHost&) = delete;
  ReferenceHost& operator=(const ReferenceHost&) = delete;
  HWND Window() const { return window_; }
  // The host's log of requests received so far.
  std::string Log() const;
  bool Exited(DWORD waitMs);

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
  std::string logPath_, modelPath_;
};

}  // namespace qx::link::test
