#pragma once
// The HostPort of the real program: window messages, global memory and the trace mailslot.
#include <windows.h>

#include <functional>

#include "plugin/protocol/host_port.h"

namespace qx {

// Registers "Quendrix2XrayInterface0" on the first call and returns the cached identifier.
UINT InterfaceMessageId();

inline HWND ToHwnd(WindowHandle w) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w)); }
inline WindowHandle FromHwnd(HWND h) { return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(h)); }

// A command payload or settings block in a movable, zero-initialised global memory object,
// locked while the object lives.
std::unique_ptr<PayloadBlock> AllocateGlobalBlock(std::uint32_t size);

class Win32HostPort : public HostPort {
 public:
  using DialogFunction = std::function<void(const std::string&, const std::string&, std::int32_t, bool)>;

  // How long a send may keep the plug-in waiting for a host that does not answer. A host that
  // is busy for a while (storing an image, showing a dialog) is waited for; a host that is gone
  // fails at once, and one that hangs for good fails after the limit.
  static constexpr UINT kRecordSendTimeoutMs = 10000;
  static constexpr UINT kImageSendTimeoutMs = 120000;  // the default; see SetImageSendTimeout
  void SetImageSendTimeout(UINT ms) { imageTimeoutMs_ = ms; }

  using TextFunction = std::function<std::string(std::int32_t)>;
  using LogFunction = std::function<void(const std::string&)>;

  void SetDialogFunction(DialogFunction f) { dialog_ = std::move(f); }
  void SetTextFunction(TextFunction f) { text_ = std::move(f); }
  void SetLogFunction(LogFunction f) { log_ = std::move(f); }

  bool IsWindow(WindowHandle window) override;
  std::intptr_t SendCopyData(WindowHandle dest, WindowHandle src, std::int32_t code, const void* data,
                             std::uint32_t size, SendKind kind, std::uintptr_t* sentAt) override;
  bool BroadcastRegisterPlugIn(WindowHandle window) override;
  bool PostWorkSignal(WindowHandle window, std::uint32_t& error) override;
  void PostClose(WindowHandle window) override;
  void StartStatusRetry(WindowHandle window, std::uint32_t delayMs) override;
  void StopStatusRetry(WindowHandle window) override;
  std::unique_ptr<PayloadBlock> AllocateBlock(std::uint32_t size) override { return AllocateGlobalBlock(size); }
  void WriteTrace(const std::string& text) override;
  void Subclass(WindowHandle window, clsPlugin* plugin) override;
  void Unsubclass(WindowHandle window) override;
  void ShowDialog(const std::string& msg, const std::string& caption, std::int32_t style, bool annoying) override;
  std::string Text(std::int32_t id) override { return text_ ? text_(id) : std::string(); }
  void LogStatus(const std::string& text) override {
    if (log_) log_(text);
  }
  std::uintptr_t ShowWaitCursor() override;
  void RestoreCursor(std::uintptr_t previous) override;

 private:
  UINT imageTimeoutMs_ = kImageSendTimeoutMs;
  DialogFunction dialog_;
  TextFunction text_;
  LogFunction log_;
};

}  // namespace qx
