/*
 * Runs parsed script steps against a HostSession and writes one line per event to the output
 * stream. The constructor routes the session's receive callback to Print and the ImageReceiver's
 * sent callback to PrintSent, so received records and image answers share the output with step
 * notes. Run dispatches on the verb: enumerate, sim and hold come before the plug-in-window check,
 * and every later verb other than wait, print, launch and image-ack fails until enumerate has
 * found a window. Machine mode switches all output to prefixed key=value lines. Every line is
 * flushed as written, so another process reading the output sees it at once.
 */
#include "tools/qxhost/script_runner.h"

#include "plugin/protocol/names.h"
#include "sensor_usb/sim/sim_remote.h"
#include "plugin/protocol/protocol_types.h"

namespace qx::host {

namespace {

// Window handles are sent and printed as 32-bit values; the pointer is cut to its low 32 bits.
std::uint32_t Handle32(HWND h) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)); }

}  // namespace

ScriptRunner::ScriptRunner(HostSession& session, RunnerOptions options, std::FILE* out)
    : session_(session), options_(options), out_(out), images_(session, options.ImagesFolder, options.ImageAck) {
  // Every record the session reports is printed as it is handed over, whether or not an expect
  // step is waiting for it.
  session_.OnReceive([this](const Received& r) { Print(r); });
  images_.OnSent([this](std::int32_t code, DWORD size, LRESULT result) { PrintSent(code, size, result); });
}

void ScriptRunner::Note(const std::string& text) {
  // In machine mode notes carry a NOTE prefix, so a reader can tell them from RECV and SENT lines.
  std::fprintf(out_, options_.Machine ? "NOTE %s\n" : "%s\n", text.c_str());
  std::fflush(out_);
}

void ScriptRunner::Print(const Received& r) {
  const std::string line = options_.Machine ? MachineLine(r.Code, r.Record) : ReadableLine(r.Code, r.Record);
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void ScriptRunner::PrintSent(std::int32_t code, DWORD size, LRESULT result) {
  if (options_.Machine)
    std::fprintf(out_, "SENT code=%d size=%lu result=%ld\n", static_cast<int>(code), static_cast<unsigned long>(size),
                 static_cast<long>(result));
  else
    std::fprintf(out_, "-> %s size=%lu answer=%ld\n", CommandLabel(code).c_str(), static_cast<unsigned long>(size),
                 static_cast<long>(result));
  std::fflush(out_);
}

// The word can be host, plugin, none (0) or a number, so "0x10" gives 16; a number is cut to 32
// bits.
std::optional<std::uint32_t> ScriptRunner::WindowWord(const std::string& word) {
  if (word == "host") return Handle32(session_.Window());
  if (word == "plugin") return Handle32(session_.PluginWindow());
  if (word == "none") return 0u;
  if (auto n = ParseNumber(word)) return static_cast<std::uint32_t>(*n);
  return std::nullopt;
}

StepResult ScriptRunner::Run(const ScriptStep& step) {
  const std::string& v = step.Verb;
  if (v == "enumerate") {
    if (!session_.Enumerate(options_.TimeoutMs)) {
      Note("FAIL enumerate: no plug-in announced itself");
      return StepResult::Failed;
    }
    Note("plug-in window " + std::to_string(Handle32(session_.PluginWindow())));
    return StepResult::Ok;
  }
  if (v == "sim") {
    // A command to the simulated sensors inside the plug-in (see sensor_usb/sim/sim_command.h).
    if (step.Rest.empty()) return StepResult::BadStep;
    if (!tkr::sim::SendSimulatorCommand(step.Rest.c_str())) {
      Note("FAIL sim " + step.Rest + ": no simulation listens");
      return StepResult::Failed;
    }
    Note("sim " + step.Rest);
    return StepResult::Ok;
  }
  if (v == "hold") {
    // The hold step needs exactly two words, a command code and a time in ms; the time must lie
    // between 0 and 600000.
    const auto code = step.Args.size() == 2 ? ParseCommandCode(step.Args[0]) : std::nullopt;
    const auto ms = step.Args.size() == 2 ? ParseNumber(step.Args[1]) : std::nullopt;
    if (!code || !ms || *ms < 0 || *ms > 600000) return StepResult::BadStep;
    const std::string what = CommandLabel(*code) + " for " + std::to_string(*ms) + " ms";
    // The note is written only when the session invokes the callback, not when the step runs.
    session_.HoldReply(*code, static_cast<DWORD>(*ms), [this, what] { Note("holding the reply to " + what); });
    return StepResult::Ok;
  }
  if (session_.PluginWindow() == nullptr && v != "wait" && v != "print" && v != "launch" && v != "image-ack") {
    Note("FAIL " + v + ": no plug-in window (run enumerate first)");
    return StepResult::Failed;
  }
  if (v == "init") {
    PrintSent(cmd::InitializePlugin, 4, session_.SendInitialize());
    return StepResult::Ok;
  }
  if (v == "cmd") return SendCommand(step);
  if (v == "raw") return SendRaw(step);
  if (v == "settings") {
    // The printed size counts 12 bytes before the text and one after it, so "LAN:English" (11
    // characters) prints size=24.
    PrintSent(cmd::SetSettings, static_cast<DWORD>(12 + step.Rest.size() + 1), session_.SendSettingsText(step.Rest));
    return StepResult::Ok;
  }
  if (v == "expect") return Expect(step);
  if (v == "shutdown") {
    // Shutdown carries the host window as its 4-byte value, the same default the cmd verb uses.
    PrintSent(cmd::ShutdownPlugin, 4, session_.Send4(cmd::ShutdownPlugin, Handle32(session_.Window())));
    return StepResult::Ok;
  }
  if (v == "expect-exit") {
    // The handle is captured before pumping so the test keeps watching that window even if the
    // session's view of it changes.
    HWND plugin = session_.PluginWindow();
    if (!session_.PumpUntil([plugin] { return !IsWindow(plugin); }, options_.TimeoutMs)) {
      Note("FAIL expect-exit: the plug-in window is still there");
      return StepResult::Failed;
    }
    Note("plug-in window closed");
    return StepResult::Ok;
  }
  if (v == "wait") {
    // A missing, non-numeric or negative time makes the step malformed rather than a zero wait.
    auto ms = step.Args.empty() ? std::nullopt : ParseNumber(step.Args[0]);
    if (!ms || *ms < 0) return StepResult::BadStep;
    session_.Pump(static_cast<DWORD>(*ms));
    return StepResult::Ok;
  }
  if (v == "print") {
    Note(step.Rest);
    return StepResult::Ok;
  }
  if (v == "launch") return Launch(step);
  if (v == "image-ack") {
    const auto policy = step.Args.size() == 1 ? ParseAckPolicy(step.Args[0]) : std::nullopt;
    if (!policy) return StepResult::BadStep;
    images_.SetPolicy(*policy);
    return StepResult::Ok;
  }
  return StepResult::BadStep;
}

StepResult ScriptRunner::SendCommand(const ScriptStep& step) {
  if (step.Args.empty()) return StepResult::BadStep;
  const auto code = ParseCommandCode(step.Args[0]);
  if (!code) return StepResult::BadStep;
  // Without a second word the 4-byte value is the host window; a second word may name another
  // window or any number.
  std::uint32_t value = Handle32(session_.Window());
  if (step.Args.size() > 1) {
    auto w = WindowWord(step.Args[1]);
    if (!w) return StepResult::BadStep;
    value = *w;
  }
  PrintSent(*code, 4, session_.Send4(*code, value));
  return StepResult::Ok;
}

// raw CODE SIZE [SENDER] [HEX]: any code, a payload of SIZE bytes (zero-filled, or the given
// bytes; "null" sends no data pointer at all), from any sender.
StepResult ScriptRunner::SendRaw(const ScriptStep& step) {
  if (step.Args.size() < 2) return StepResult::BadStep;
  const auto code = ParseCommandCode(step.Args[0]);
  const auto size = ParseNumber(step.Args[1]);
  // The payload size may range from 0 to 16 MiB.
  if (!code || !size || *size < 0 || *size > 16 * 1024 * 1024) return StepResult::BadStep;
  std::uint32_t sender = Handle32(session_.Window());
  if (step.Args.size() > 2) {
    auto w = WindowWord(step.Args[2]);
    if (!w) return StepResult::BadStep;
    sender = *w;
  }
  // Given hex bytes fill the payload from the start. Extra bytes are dropped and missing ones stay
  // zero, so size 4 with "a1b2" sends a1 b2 00 00.
  std::vector<std::uint8_t> payload(static_cast<std::size_t>(*size), 0);
  bool nullData = false;
  if (step.Args.size() > 3) {
    if (step.Args[3] == "null") {
      nullData = true;
    } else {
      auto bytes = ParseHex(step.Args[3]);
      if (!bytes) return StepResult::BadStep;
      std::copy_n(bytes->begin(), std::min(bytes->size(), payload.size()), payload.begin());
    }
  }
  // With "null", the size is still passed as SIZE while no data pointer is given.
  const LRESULT result = session_.Send(*code, nullData ? nullptr : payload.data(), static_cast<DWORD>(payload.size()),
                                       reinterpret_cast<HWND>(static_cast<std::uintptr_t>(sender)));
  PrintSent(*code, static_cast<DWORD>(payload.size()), result);
  return StepResult::Ok;
}

// expect KIND [field=value ...]: waits for a record of that kind whose fields match.
StepResult ScriptRunner::Expect(const ScriptStep& step) {
  if (step.Args.empty()) return StepResult::BadStep;
  const std::string kind = step.Args[0];
  std::vector<std::pair<std::string, std::string>> wanted;
  for (std::size_t i = 1; i < step.Args.size(); ++i) {
    // Each match word is split at its first '=', so a value may itself contain '='.
    const auto eq = step.Args[i].find('=');
    if (eq == std::string::npos) return StepResult::BadStep;
    wanted.emplace_back(step.Args[i].substr(0, eq), step.Args[i].substr(eq + 1));
  }
  auto matches = [&](const Received& r) {
    // An expect for status also accepts the extended form. Fields compare as exact text, so
    // status=16 needs the field to read exactly "16".
    const bool kindOk = r.Record.Kind == kind || (kind == "status" && r.Record.Kind == "exstatus");
    if (!kindOk) return false;
    for (const auto& [name, value] : wanted)
      if (r.Record.Field(name) != value) return false;
    return true;
  };
  if (!session_.WaitFor(matches, options_.TimeoutMs)) {
    Note("FAIL expect " + step.Rest + ": nothing matching arrived within " + std::to_string(options_.TimeoutMs) +
         " ms");
    return StepResult::Failed;
  }
  return StepResult::Ok;
}

StepResult ScriptRunner::Launch(const ScriptStep& step) {
  if (step.Rest.empty()) return StepResult::BadStep;
  // The whole rest is quoted as one program path, so a path with spaces works but no arguments can
  // follow it. CreateProcessA needs the writable buffer taken from the string.
  std::string commandLine = "\"" + step.Rest + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    Note("FAIL launch " + step.Rest + ": error " + std::to_string(GetLastError()));
    return StepResult::Failed;
  }
  // Both handles are closed at once; the runner never waits for the launched process.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  Note("launched " + step.Rest);
  return StepResult::Ok;
}

}  // namespace qx::host
