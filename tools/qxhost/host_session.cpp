#include "tools/qxhost/host_session.h"

#include "plugin/protocol/protocol_types.h"
#include "plugin/protocol/settings_block.h"

namespace qx::host {

namespace {

constexpr const char* kClassName = "QxReferenceHost";
// How long a command to the plug-in may take; a plug-in busy for longer is taken as stuck.
constexpr UINT kSendLimitMs = 60000;

}  // namespace

HostSession::HostSession() {
  message_ = RegisterWindowMessageA(kInterfaceMessageName);
  // A hidden top-level window: broadcasts only reach top-level windows.
  Create({kClassName}, "Reference host", WS_OVERLAPPED, 0, {0, 0, 10, 10, nullptr});
}

HostSession::~HostSession() { Destroy(); }

LRESULT HostSession::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == message_ && message_ != 0) {
    // A plug-in announcing itself; our own broadcast (lParam 0) comes back to us as well.
    if (lParam == kRegisterLParam && reinterpret_cast<HWND>(wParam) != Handle() && plugin_ == nullptr)
      plugin_ = reinterpret_cast<HWND>(wParam);
    return 0;
  }
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cds == nullptr) return 0;
    Received r;
    r.Code = static_cast<std::int32_t>(cds->dwData);
    r.Sender = reinterpret_cast<HWND>(wParam);
    if (cds->lpData && cds->cbData) {
      const auto* p = static_cast<const std::uint8_t*>(cds->lpData);
      r.Bytes.assign(p, p + cds->cbData);
    }
    r.Record = DecodeRecord(r.Code, r.Bytes);
    const LRESULT answer = onCopyData_ ? onCopyData_(r) : 1;
    if (onReceive_) onReceive_(r);
    const bool hold = r.Code == holdCode_;
    inbox_.push_back(std::move(r));
    if (hold) {
      holdCode_ = -1;
      const auto onHold = std::move(onHold_);
      const bool wasHolding = holding_;
      holding_ = true;
      if (onHold) onHold();
      Pump(holdMs_);
      holding_ = wasHolding;
    }
    return answer;
  }
  return Window::HandleMessage(msg, wParam, lParam);
}

void HostSession::Pump(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

bool HostSession::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (done()) return true;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed < 50 ? timeoutMs - elapsed : 50, QS_ALLINPUT);
  }
}

bool HostSession::Enumerate(DWORD timeoutMs) {
  plugin_ = nullptr;
  const DWORD start = GetTickCount();
  for (;;) {
    SendNotifyMessageA(HWND_BROADCAST, message_, reinterpret_cast<WPARAM>(Handle()), kEnumerateLParam);
    // A plug-in that starts after the broadcast announces itself on its own; ask again now and then.
    if (PumpUntil([this] { return plugin_ != nullptr; }, 500)) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
  }
}

LRESULT HostSession::Send(std::int32_t code, const void* data, DWORD size, HWND sender) {
  COPYDATASTRUCT cds;
  cds.dwData = static_cast<ULONG_PTR>(static_cast<std::uint32_t>(code));
  cds.cbData = size;
  cds.lpData = const_cast<void*>(data);
  // A plug-in that stops answering must not hold the host (and the test or script driving it)
  // for ever: after the limit the send counts as not taken (0).
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(plugin_, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&cds),
                           SMTO_NORMAL, kSendLimitMs, &result))
    return 0;
  return static_cast<LRESULT>(result);
}

LRESULT HostSession::SendInitialize() {
  return Send4(cmd::InitializePlugin, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Handle())));
}

LRESULT HostSession::SendSettingsText(const std::string& text) {
  std::vector<std::uint8_t> block(SettingsBlockSize(text));
  WriteSettingsBlock(text, block.data());
  return Send(cmd::SetSettings, block.data(), static_cast<DWORD>(block.size()));
}

bool HostSession::WaitFor(const std::function<bool(const Received&)>& accept, DWORD timeoutMs, Received* out) {
  bool found = false;
  auto check = [&] {
    for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
      if (accept(*it)) {
        if (out) *out = *it;
        inbox_.erase(it);
        found = true;
        return true;
      }
    }
    return false;
  };
  PumpUntil(check, timeoutMs);
  return found;
}

bool HostSession::WaitForKind(const std::string& kind, DWORD timeoutMs, Received* out) {
  return WaitFor([&kind](const Received& r) { return r.Record.Kind == kind; }, timeoutMs, out);
}

}  // namespace qx::host
