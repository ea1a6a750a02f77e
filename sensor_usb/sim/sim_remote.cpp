#include "sensor_usb/sim/sim_remote.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/win/handles.h"
#include "sensor_usb/sim/sim_command.h"

namespace tkr::sim {

namespace {

constexpr DWORD kMaxCommand = 256;

std::string MailslotName() { return std::string("\\\\.\\mailslot\\") + kSimMailslotPath; }

// A security descriptor that lets only the user running this process open the mailslot: a
// program of another user (another session on a shared workstation, a service) cannot send the
// simulation commands. The descriptor points into the buffers of this object.
class OwnUserOnly {
 public:
  OwnUserOnly() {
    qx::win::UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put())) return;
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return;
    user_.resize(size);
    if (!GetTokenInformation(token.Get(), TokenUser, user_.data(), size, &size)) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
    ACL* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) {
      return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    ready_ = true;
  }
  OwnUserOnly(const OwnUserOnly&) = delete;
  OwnUserOnly& operator=(const OwnUserOnly&) = delete;
  // Nothing when the descriptor could not be made: then no mailslot is made either.
  SECURITY_ATTRIBUTES* Attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<BYTE> user_;
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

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
  OwnUserOnly security;
  if (!security.Attributes()) return false;
  HANDLE slot = CreateMailslotA(MailslotName().c_str(), kMaxCommand, MAILSLOT_WAIT_FOREVER, security.Attributes());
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
