// Round-trip benchmark: how long a host waits for the plug-in's answer to a command (sent,
// queued, taken from the queue on the posted work signal, handled, answered), against a bare
// WM_COPYDATA echo between two processes measured in the same run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_windows.h"
#include "plugin/protocol/protocol_types.h"
#include "tools/qxhost/host_session.h"

namespace {

using qx::bench::Figures;
using qx::bench::StartProgram;
using qx::bench::Summarise;

// Each series keeps exactly this many timings; the 50 warm-up rounds come on top.
constexpr int kRounds = 2000;
// Limits each wait for an answer, the start of the echo peer, and the plug-in's start and exit.
constexpr DWORD kTimeoutMs = 20000;

// Sends GetStatus `kRounds` times and times each answer's arrival.
bool Measure(qx::host::HostSession& host, std::vector<double>& out) {
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  // The session's own window handle, cut to 32 bits, is the 4-byte payload in both phases.
  const std::uint32_t self = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(host.Window()));
  for (int i = 0; i < kRounds + 50; ++i) {
    QueryPerformanceCounter(&t0);
    if (host.Send(qx::cmd::GetStatus, &self, 4) == 0) return false;
    // Whatever arrives first ends the wait and counts as the answer.
    if (!host.WaitFor([](const qx::host::Received&) { return true; }, kTimeoutMs)) return false;
    QueryPerformanceCounter(&t1);
    if (i >= 50)
      out.push_back(1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / freq.QuadPart);  // after warm-up
  }
  return true;
}

void Print(const char* what, const Figures& f) {
  std::printf("%-34s median %7.3f ms   p99 %7.3f ms   worst %7.3f ms\n", what, f.median, f.p99, f.worst);
}

}  // namespace

int main() {
  qx::host::HostSession host;
  if (!host.Ok()) return 2;

  HANDLE echo = StartProgram("echo_peer.exe");
  HWND peer = nullptr;
  host.PumpUntil([&] { return (peer = FindWindowA("QxEchoPeer", nullptr)) != nullptr; }, kTimeoutMs);
  if (!echo || !peer) {
    std::fprintf(stderr, "bench: the echo peer did not start\n");
    return 1;
  }
  // From here on, Send goes to the echo peer in place of a plug-in.
  host.SetPluginWindow(peer);
  std::vector<double> echoMs;
  const bool echoOk = Measure(host, echoMs);
  // The peer is closed before the plug-in starts; the wait for its exit is bounded by kTimeoutMs.
  PostMessageA(peer, WM_CLOSE, 0, 0);
  WaitForSingleObject(echo, kTimeoutMs);
  CloseHandle(echo);
  if (!echoOk) {
    std::fprintf(stderr, "bench: the echo did not answer\n");
    return 1;
  }

  HANDLE plugin = StartProgram("QRT4400XPlugin.exe");
  // Short-circuits at the first failure. The first status record confirms the plug-in answered
  // InitializePlugin before any timing starts.
  if (!plugin || !host.Enumerate(kTimeoutMs) || host.SendInitialize() == 0 || !host.WaitForKind("status", kTimeoutMs)) {
    std::fprintf(stderr, "bench: the plug-in did not start or initialise\n");
    if (plugin) TerminateProcess(plugin, 1);
    return 1;
  }
  std::vector<double> pluginMs;
  const bool pluginOk = Measure(host, pluginMs);
  const std::uint32_t self = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(host.Window()));
  host.Send(qx::cmd::ShutdownPlugin, &self, 4);
  // If the plug-in has not exited after ShutdownPlugin within kTimeoutMs, it is terminated.
  if (WaitForSingleObject(plugin, kTimeoutMs) != WAIT_OBJECT_0) TerminateProcess(plugin, 1);
  CloseHandle(plugin);
  if (!pluginOk) {
    std::fprintf(stderr, "bench: the plug-in stopped answering\n");
    return 1;
  }

  // For 2000 sorted timings, median is index 1000, p99 index 1980 and worst the last.
  const Figures e = Summarise(echoMs), p = Summarise(pluginMs);
  std::printf("round trip of a 4-byte command and its answer, %d rounds each\n", kRounds);
  Print("bare WM_COPYDATA echo (baseline):", e);
  Print("plug-in GetStatus -> status record:", p);
  std::printf("ratio plug-in / echo:  median %.2f   p99 %.2f   worst %.2f\n", p.median / e.median, p.p99 / e.p99,
              p.worst / e.worst);
  return 0;
}
