// Round-trip benchmark of the host link: GetCurrentPatient through Appl (record sent, reply
// taken on the link window, wait by polling with message pumping) against a bare WM_COPYDATA
// echo of the same 2244 bytes between the same two processes, measured in the same run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/win/window.h"
#include "link/appl.h"
#include "link/link_records.h"
#include "link/win32_services.h"
#include "bench/bench_windows.h"
#include "tools/qxhost/control_host.h"

namespace {

using qx::bench::Figures;
using qx::bench::NowMs;
using qx::bench::Summarise;

// Each round does one bare echo and then one GetCurrentPatient, so the two series are measured
// interleaved.
constexpr int kRounds = 2000;

void Print(const char* what, const Figures& f) {
  std::printf("%-34s median %7.3f ms   p99 %7.3f ms   worst %7.3f ms\n", what, f.median, f.p99, f.worst);
}

// The echo's receiving end: a hidden window that notes each echo.
// The message-only window the bare echo comes back to; it counts the answers.
class EchoCounter : public qx::win::Window {
 public:
  // A message-only window, child of HWND_MESSAGE: qxhost can answer it by its handle, yet
  // EnumWindows does not list it.
  EchoCounter() { Create({"QxLinkBenchEcho"}, "", 0, 0, {0, 0, 0, 0, HWND_MESSAGE}); }
  LONG Echoes() const { return echoes_; }

 private:
  // Every WM_COPYDATA counts as one echo, whatever it carries. The main loop compares the count
  // with its value from before the send.
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_COPYDATA) {
      ++echoes_;
      return 0;
    }
    return Window::HandleMessage(msg, wp, lp);
  }
  LONG echoes_ = 0;
};

// Carries the process id in and the first top-level window found for that process out.
struct FindHost {
  DWORD Process;
  HWND Found;
};

// Returns FALSE at the first top-level window owned by the wanted process, which stops
// EnumWindows; otherwise it returns TRUE to go on.
BOOL CALLBACK FindHostWindow(HWND w, LPARAM lp) {
  auto* f = reinterpret_cast<FindHost*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == f->Process) {
    f->Found = w;
    return FALSE;
  }
  return TRUE;
}

// Prints the link's messages to stderr instead of showing them.
struct NoDialogs : qx::link::Notifier {
  void Inform(const std::string& text) override { std::fprintf(stderr, "bench: %s\n", text.c_str()); }
};
// Answers Ok every time, with the same fixed host details.
struct FixedHost : qx::link::HostInfoSource {
  Result Get(qx::link::HostInfo& info, std::string&) override {
    info = qx::link::HostInfo{"Quendrix AB", "Quendrix 3", "", 3, 1, 1198};
    return Result::Ok;
  }
};

}  // namespace

int main() {
  // The quotes keep the program path and each |-separated -m text as single arguments.
  std::string cmd =
      "\"" + qx::bench::ProgramFolder() + "\\qxhost.exe\" --control -m \"patient 1001|Ada|Lind\" -m \"current 1001\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "bench: qxhost did not start\n");
    return 1;
  }
  CloseHandle(pi.hThread);
  HWND host = nullptr;
  // Up to 3000 looks, with a 10 ms wait on the process after each miss, so about 30 s at most. The
  // wait returns at once if qxhost has already exited.
  for (int i = 0; i < 3000 && !host; ++i) {
    FindHost f{pi.dwProcessId, nullptr};
    EnumWindows(&FindHostWindow, reinterpret_cast<LPARAM>(&f));
    host = f.Found;
    if (!host) WaitForSingleObject(pi.hProcess, 10);
  }
  int rc = 0;
  if (!host) {
    std::fprintf(stderr, "bench: the host window did not appear\n");
    rc = 1;
  }

  qx::link::SystemClock clock;
  FixedHost hostInfo;
  NoDialogs notifier;
  qx::link::ProcessLauncher launcher;
  qx::link::Win32MachineInfo machine;
  if (rc == 0) {
    qx::link::Appl appl({&clock, &hostInfo, &notifier, &launcher, &machine, nullptr});
    std::string name, version = "NoLaunch";
    if (appl.InitApplication(name, version) != qx::link::kInitConnected) {
      std::fprintf(stderr, "bench: the host did not identify itself\n");
      rc = 1;
    }

    EchoCounter echo;
    // Sized as the patient record, so the bare echo carries as many bytes as GetCurrentPatient's
    // answer.
    qx::link::Record record(qx::link::patient::kSize);

    std::vector<double> bare, link;
    for (int i = 0; i < kRounds && rc == 0; ++i) {
      // Bare echo: the same record out and back, with the reply taken as it arrives.
      const LONG before = echo.Echoes();
      const double t0 = NowMs();
      // The control echo code asks qxhost to send these bytes back to the window named in wParam,
      // here the counter.
      COPYDATASTRUCT cds{qx::host::kControlEchoCode, static_cast<DWORD>(record.Size()), record.Data()};
      SendMessageA(host, WM_COPYDATA, reinterpret_cast<WPARAM>(echo.Handle()), reinterpret_cast<LPARAM>(&cds));
      // If qxhost answers inside SendMessage, the count has already changed and no pumping is
      // done. Otherwise it pumps until the echo arrives or 20 s have passed.
      while (echo.Echoes() == before) {
        qx::link::PumpMessages();
        if (NowMs() - t0 > 20000) break;
      }
      bare.push_back(NowMs() - t0);
      // A timed-out round has already been recorded, but rc then stops the measurement.
      if (echo.Echoes() == before) {
        std::fprintf(stderr, "bench: the echo did not answer\n");
        rc = 1;
        break;
      }

      qx::link::PatientData p;
      const double t1 = NowMs();
      // The time includes the link's own polling wait for the reply.
      const std::int32_t r = appl.GetCurrentPatient(p);
      link.push_back(NowMs() - t1);
      // A failure only sets rc, and the loop condition ends the rounds at the next check.
      if (r != qx::link::kSuccess) {
        std::fprintf(stderr, "bench: GetCurrentPatient gave %d\n", r);
        rc = 1;
      }
    }
    if (rc == 0) {
      std::printf("round trip of a 2244-byte record and its answer, %d rounds each\n", kRounds);
      const Figures e = Summarise(bare), l = Summarise(link);
      Print("bare WM_COPYDATA echo", e);
      Print("QXLink GetCurrentPatient", l);
      std::printf("ratio GetCurrentPatient / echo:  median %.2f   p99 %.2f   worst %.2f\n", l.median / e.median,
                  l.p99 / e.p99, l.worst / e.worst);
      std::printf(
          "polling adds at most one 1 ms message wait per look at the reply; a reply that is\n"
          "already there (the host answers inside SendMessage) is taken without waiting.\n");
    }
  }
  // The cleanup also runs when the window never appeared or the link failed: close by message,
  // wait up to 10 s, then terminate.
  HWND still = host;
  if (still && IsWindow(still)) PostMessageA(still, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  return rc;
}
