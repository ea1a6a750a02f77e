/*
 * Implements the host port over Win32: command records go as WM_COPYDATA with a time limit,
 * registration is broadcast and work signals posted with the registered message, the status retry
 * runs as a timer on the plug-in window, and payloads live in locked global memory. Dialogs, texts
 * and status logging go to functions set by the caller when they are present.
 */
#include "plugin/protocol/win32_host_port.h"

#include "plugin/protocol/PluginHook.h"
#include "common/win/handles.h"
#include "plugin/protocol/mdlTrace.h"
#include "plugin/protocol/protocol_types.h"

namespace qx {

UINT InterfaceMessageId() {
  static UINT id = 0;
  // Zero is RegisterWindowMessageA's failure value, so after a failed registration the next call
  // tries again.
  if (id == 0) id = RegisterWindowMessageA(kInterfaceMessageName);
  return id;
}

namespace {

class GlobalBlock : public PayloadBlock {
 public:
  explicit GlobalBlock(std::uint32_t size)
      : memory_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size)), lock_(memory_.Get()) {}
  bool Ok() const { return static_cast<bool>(lock_); }
  std::uint8_t* Data() override { return static_cast<std::uint8_t*>(lock_.Get()); }

 private:
  win::GlobalMemory memory_;   // freed last
  win::GlobalLockGuard lock_;  // unlocked first
};

}  // namespace

std::unique_ptr<PayloadBlock> AllocateGlobalBlock(std::uint32_t size) {
  auto block = std::make_unique<GlobalBlock>(size);
  // A block whose lock failed is destroyed here and the caller gets null.
  if (!block->Ok()) return nullptr;
  return block;
}

bool Win32HostPort::IsWindow(WindowHandle window) { return window != 0 && ::IsWindow(ToHwnd(window)) != FALSE; }

std::intptr_t Win32HostPort::SendCopyData(WindowHandle dest, WindowHandle src, std::int32_t code, const void* data,
                                          std::uint32_t size, SendKind kind, std::uintptr_t* sentAt) {
  COPYDATASTRUCT cds;
  // sentAt receives the address of this call's stack COPYDATASTRUCT, a number that no longer
  // points anywhere valid once the call returns.
  if (sentAt) *sentAt = reinterpret_cast<std::uintptr_t>(&cds);
  // The code is widened through uint32, so a negative code is not sign-extended on 64-bit builds.
  cds.dwData = static_cast<ULONG_PTR>(static_cast<std::uint32_t>(code));
  cds.cbData = size;
  cds.lpData = const_cast<void*>(data);
  DWORD_PTR answer = 0;
  // No abort-if-hung: a host that is merely slow is waited for, so an image it is still storing
  // is never reported as failed (and later delivered twice). Messages sent to the plug-in
  // meanwhile are handled while it waits.
  const UINT limit = kind == SendKind::Image ? imageTimeoutMs_ : kRecordSendTimeoutMs;
  if (!SendMessageTimeoutA(ToHwnd(dest), WM_COPYDATA, static_cast<WPARAM>(src), reinterpret_cast<LPARAM>(&cds),
                           SMTO_NORMAL, limit, &answer))
    return 0;
  return static_cast<std::intptr_t>(answer);
}

bool Win32HostPort::BroadcastRegisterPlugIn(WindowHandle window) {
  // SendNotifyMessage does not wait for the receiving windows; wParam carries the plug-in window.
  return SendNotifyMessageA(HWND_BROADCAST, InterfaceMessageId(), static_cast<WPARAM>(window), kRegisterLParam) !=
         FALSE;
}

bool Win32HostPort::PostWorkSignal(WindowHandle window, std::uint32_t& error) {
  // The signal goes to the plug-in's own window, with the window repeated in wParam; on failure
  // the GetLastError code comes back through error.
  if (PostMessageA(ToHwnd(window), InterfaceMessageId(), static_cast<WPARAM>(window), kWorkSignalLParam)) return true;
  error = GetLastError();
  return false;
}

void Win32HostPort::PostClose(WindowHandle window) { PostMessageA(ToHwnd(window), WM_CLOSE, 0, 0); }

void Win32HostPort::StartStatusRetry(WindowHandle window, std::uint32_t delayMs) {
  // SetTimer with the same window and ID replaces a running timer, so repeated starts leave one
  // retry timer.
  SetTimer(ToHwnd(window), kStatusRetryTimerId, delayMs, nullptr);
}

void Win32HostPort::StopStatusRetry(WindowHandle window) { KillTimer(ToHwnd(window), kStatusRetryTimerId); }

void Win32HostPort::WriteTrace(const std::string& text) { qx::WriteTrace(text); }

void Win32HostPort::Subclass(WindowHandle window, clsPlugin* plugin) { PluginHook::Attach(ToHwnd(window), plugin); }

void Win32HostPort::Unsubclass(WindowHandle window) { PluginHook::Detach(ToHwnd(window)); }

std::uintptr_t Win32HostPort::ShowWaitCursor() {
  return reinterpret_cast<std::uintptr_t>(SetCursor(LoadCursor(nullptr, IDC_WAIT)));
}

void Win32HostPort::RestoreCursor(std::uintptr_t previous) { SetCursor(reinterpret_cast<HCURSOR>(previous)); }

void Win32HostPort::ShowDialog(const std::string& msg, const std::string& caption, std::int32_t style, bool annoying) {
  if (dialog_) {
    dialog_(msg, caption, style, annoying);
    return;
  }
  // Without a dialog function, a topmost OK box with an exclamation icon and no owner window is
  // shown.
  MessageBoxA(nullptr, msg.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
}

}  // namespace qx
