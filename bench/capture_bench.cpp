// Capture benchmark against the real plug-in with the simulated sensor, each figure next to a
// bare WM_COPYDATA echo between two processes measured in the same run:
//   - ActivateCapture until the host sees status 64 (the sensor armed), and until it sees
//     "Ready for exposure!" on the way (the controller's part before the sensor component arms),
//   - a simulated exposure until the finished TIFF is at the host, and how much of that is the
//     wait for the 250 ms delivery tick (from "Image captured" to "Sending captured image.").
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_windows.h"
#include "plugin/protocol/protocol_types.h"
#include "sensor_usb/sim/sim_remote.h"
#include "tools/qxhost/host_session.h"

namespace {

using qx::bench::Figures;
using qx::bench::NowMs;
using qx::bench::StartProgram;
using qx::bench::Summarise;

constexpr int kEchoRounds = 500;
constexpr int kActivations = 10;
constexpr int kExposures = 10;
constexpr DWORD kTimeoutMs = 60000;
const char kOptions[] = "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin\\Options";

void SetOption(const char* name, const char* value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  if (value)
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
  else
    RegDeleteValueA(key, name);
  RegCloseKey(key);
}

std::string StatusOf(const qx::host::Received& r) {
  if (r.Record.Kind != "status" && r.Record.Kind != "exstatus") return {};
  std::string s = r.Record.Field("status");
  if (r.Record.Kind == "exstatus") s += " " + r.Record.Field("text");
  return s;
}

// Waits for a status record equal to `status`; the time it arrived, or a negative value. When
// `passedAt` is given, it receives the time the status `passing` went by on the way (negative
// when it did not).
double WaitForStatus(qx::host::HostSession& host, const std::string& status, const std::string& passing = {},
                     double* passedAt = nullptr) {
  double at = -1;
  if (passedAt) *passedAt = -1;
  host.WaitFor(
      [&](const qx::host::Received& r) {
        const std::string s = StatusOf(r);
        if (passedAt && *passedAt < 0 && s == passing) *passedAt = NowMs();
        if (s != status) return false;
        at = NowMs();
        return true;
      },
      kTimeoutMs);
  return at;
}

void Print(const char* what, const Figures& f) {
  std::printf("%-48s median %9.3f ms   worst %9.3f ms\n", what, f.median, f.worst);
}

}  // namespace

int main() {
  qx::host::HostSession host;
  if (!host.Ok()) return 2;
  const std::uint32_t self = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(host.Window()));

  // Baseline: a bare echo of a 4-byte record between two processes.
  HANDLE echo = StartProgram("echo_peer.exe");
  HWND peer = nullptr;
  host.PumpUntil([&] { return (peer = FindWindowA("QxEchoPeer", nullptr)) != nullptr; }, kTimeoutMs);
  if (!echo || !peer) return 1;
  host.SetPluginWindow(peer);
  std::vector<double> echoMs;
  for (int i = 0; i < kEchoRounds; ++i) {
    const double t0 = NowMs();
    if (host.Send(qx::cmd::GetStatus, &self, 4) == 0 ||
        !host.WaitFor([](const qx::host::Received&) { return true; }, kTimeoutMs))
      return 1;
    echoMs.push_back(NowMs() - t0);
  }
  PostMessageA(peer, WM_CLOSE, 0, 0);
  WaitForSingleObject(echo, kTimeoutMs);
  CloseHandle(echo);

  SetOption("Simulate", "1");
  HANDLE plugin = StartProgram("QRT4400XPlugin.exe");
  const auto fail = [&](const char* what) {
    std::fprintf(stderr, "bench: %s\n", what);
    if (plugin) TerminateProcess(plugin, 1);
    SetOption("Simulate", nullptr);
    return 1;
  };
  if (!plugin || !host.Enumerate(kTimeoutMs) || host.SendInitialize() == 0) return fail("no plug-in");
  if (WaitForStatus(host, "16") < 0) return fail("no Idle");

  std::vector<double> activation, ready;
  for (int i = 0; i < kActivations; ++i) {
    host.Inbox().clear();
    const double t0 = NowMs();
    host.Send4(qx::cmd::ActivateCapture, 1);
    double readyAt = -1;
    const double armed = WaitForStatus(host, "64", "32 Ready for exposure!", &readyAt);
    if (armed < 0) return fail("not armed");
    if (readyAt < 0) return fail("no \"Ready for exposure!\"");
    activation.push_back(armed - t0);
    ready.push_back(readyAt - t0);
    host.Send4(qx::cmd::StopCapture, self);
    if (WaitForStatus(host, "16") < 0) return fail("not disarmed");
    host.Pump(5000);  // the stop's settle wait
  }

  host.Send4(qx::cmd::ActivateCapture, 1);
  if (WaitForStatus(host, "64") < 0) return fail("not armed");
  std::vector<double> exposure, tick;
  for (int i = 0; i < kExposures; ++i) {
    host.Inbox().clear();
    const double t0 = NowMs();
    if (!tkr::sim::SendSimulatorCommand("expose 4001")) return fail("no simulation");
    const double captured = WaitForStatus(host, "32 Image captured");
    const double sending = WaitForStatus(host, "32 Sending captured image.");
    qx::host::Received image;
    if (captured < 0 || sending < 0 || !host.WaitForKind("image", kTimeoutMs, &image)) return fail("no image");
    exposure.push_back(NowMs() - t0);
    tick.push_back(sending - captured);
    host.Send4(qx::cmd::ImageStored, static_cast<std::uint32_t>(std::stoul(image.Record.Field("id"))));
    if (WaitForStatus(host, "64") < 0) return fail("not armed again");
  }
  host.Send(qx::cmd::ShutdownPlugin, &self, 4);
  host.PumpUntil([&] { return WaitForSingleObject(plugin, 0) == WAIT_OBJECT_0; }, kTimeoutMs);
  CloseHandle(plugin);
  SetOption("Simulate", nullptr);

  const Figures e = Summarise(echoMs), a = Summarise(activation), r = Summarise(ready), x = Summarise(exposure),
                t = Summarise(tick);
  std::printf("capture with the simulated sensor (%d activations, %d exposures)\n", kActivations, kExposures);
  Print("bare WM_COPYDATA echo (baseline):", e);
  Print("ActivateCapture -> status 64:", a);
  Print("  of which until \"Ready for exposure!\":", r);
  Print("exposure -> finished TIFF at the host:", x);
  Print("  of which waiting for the 250 ms delivery tick:", t);
  std::printf("ratio activation / echo:  median %.1f   worst %.1f\n", a.median / e.median, a.worst / e.worst);
  std::printf("ratio exposure / echo:    median %.1f   worst %.1f\n", x.median / e.median, x.worst / e.worst);
  std::printf("share of the delivery tick in the exposure time: median %.0f %%\n", 100.0 * t.median / x.median);
  return 0;
}
