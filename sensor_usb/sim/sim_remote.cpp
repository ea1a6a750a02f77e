#include "sensor_usb/sim/sim_remote.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "sensor_usb/sim/sim_command.h"

namespace tkr::sim {

namespace {

constexpr DWORD kMaxCommand = 256;

std::string MailslotName() { return std::string("\\\\.\\mailslot\\") + kSimMailslotPath; }

struct Listener {
  HANDLE slot;
  SimBackend* sim;
};

DWORD WINAPI Listen(void* param) {
  const Listener listener = *static_cast<Listener*>(param);
  delete static_cast<Listener*>(param);
  char buffer[kMaxCommand + 1];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(listener.slot, buffer, kMaxCommand, &got, nullptr)) {
      // The slot is made with a largest message of kMaxCommand, so no datagram is too large
      // for the buffer; any failure waits a little instead of spinning.
      Sleep(100);
      continue;
    }
    std::string line(buffer, got);
    if (const auto zero = line.find('\0'); zero != std::string::npos) line.resize(zero);
    if (const auto command = ParseSimCommand(line)) ApplySimCommand(*listener.sim, *command);
  }
}

}  // namespace

bool StartRemoteControl(SimBackend& sim) {
  static std::atomic<bool> listening{false};
  if (listening) return true;
  HANDLE slot = CreateMailslotA(MailslotName().c_str(), kMaxCommand, MAILSLOT_WAIT_FOREVER, nullptr);
  if (slot == INVALID_HANDLE_VALUE) return false;
  // The thread pins the DLL that holds its code: it runs until the process ends.
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&Listen), &self);
  auto* listener = new Listener{slot, &sim};
  HANDLE thread = CreateThread(nullptr, 0, &Listen, listener, 0, nullptr);
  if (!thread) {
    delete listener;
    CloseHandle(slot);
    if (self) FreeLibrary(self);
    return false;
  }
  CloseHandle(thread);
  listening = true;
  return true;
}

bool SendSimulatorCommand(const char* line) {
  HANDLE slot = CreateFileA(MailslotName().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (slot == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const DWORD size = static_cast<DWORD>(lstrlenA(line));
  const BOOL ok = WriteFile(slot, line, size, &written, nullptr);
  CloseHandle(slot);
  return ok && written == size;
}

}  // namespace tkr::sim
