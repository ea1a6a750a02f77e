#pragma once
// What the protocol code needs of the window system. The Windows build implements it with
// window messages and global memory; unit tests implement it with a recording fake.
#include <cstdint>
#include <memory>
#include <string>

#include "plugin/protocol/command_queue.h"
#include "plugin/protocol/protocol_types.h"

namespace qx {

class clsPlugin;

// What a send carries, which decides how long the plug-in waits for a host that is slow to
// answer (see docs/plugin-protocol.md, "Sending to the host").
enum class SendKind {
  Record,  // a status, a reply or a settings block: small, answered at once by a live host
  Image,   // an image: the host may take a long time to store it
};

class HostPort {
 public:
  virtual ~HostPort() = default;

  virtual bool IsWindow(WindowHandle window) = 0;

  // SendMessage(dest, WM_COPYDATA, src, {code, size, data}); returns the receiver's answer, 0
  // when the message could not be delivered or the host did not answer within the limit that
  // `kind` sets. `sentAt`, when given, receives the address the message's COPYDATASTRUCT had.
  virtual std::intptr_t SendCopyData(WindowHandle dest, WindowHandle src, std::int32_t code, const void* data,
                                     std::uint32_t size, SendKind kind = SendKind::Record,
                                     std::uintptr_t* sentAt = nullptr) = 0;

  // SendNotifyMessage(HWND_BROADCAST, registered message, window, 1); the API's result.
  virtual bool BroadcastRegisterPlugIn(WindowHandle window) = 0;

  // PostMessage(window, registered message, window, -1). On failure `error` is the system error.
  virtual bool PostWorkSignal(WindowHandle window, std::uint32_t& error) = 0;

  // PostMessage(window, WM_CLOSE, 0, 0).
  virtual void PostClose(WindowHandle window) = 0;

  // Starts (or restarts) the status retry timer on `window`: a WM_TIMER with
  // kStatusRetryTimerId after `delayMs`. StopStatusRetry ends it.
  virtual void StartStatusRetry(WindowHandle window, std::uint32_t delayMs) = 0;
  virtual void StopStatusRetry(WindowHandle window) = 0;

  // A zero-filled movable block for a command payload or a settings block.
  virtual std::unique_ptr<PayloadBlock> AllocateBlock(std::uint32_t size) = 0;

  virtual void WriteTrace(const std::string& text) = 0;

  // Routes the window's messages to plugin->WindowProc (subclassing); Unsubclass puts the
  // previous window procedure back.
  virtual void Subclass(WindowHandle window, clsPlugin* plugin) = 0;
  virtual void Unsubclass(WindowHandle window) = 0;

  // Shows a message to the user (the message dialog); must not block the message loop forever.
  virtual void ShowDialog(const std::string& msg, const std::string& caption, std::int32_t style, bool annoying) = 0;

  // The text of the current language with this number; empty when there is none.
  virtual std::string Text(std::int32_t id) = 0;
  // One line of the program's status and debug log.
  virtual void LogStatus(const std::string& text) = 0;
  // Shows the hourglass and returns the pointer shown before; RestoreCursor puts it back.
  virtual std::uintptr_t ShowWaitCursor() = 0;
  virtual void RestoreCursor(std::uintptr_t previous) = 0;
};

}  // namespace qx
