#pragma once
// HostSession plays the host application's side of the plug-in protocol: it owns a hidden
// top-level window, broadcasts the enumeration, remembers the plug-in window that announces
// itself, sends commands as WM_COPYDATA and collects every record the plug-in sends back.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/win/window.h"
#include "tools/qxhost/record_decode.h"

namespace qx::host {

struct Received {
  std::int32_t Code = 0;
  HWND Sender = nullptr;
  std::vector<std::uint8_t> Bytes;
  DecodedRecord Record;
};

class HostSession : private win::Window {
 public:
  HostSession();
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  bool Ok() const { return Handle() != nullptr; }
  HWND Window() const { return Handle(); }
  HWND PluginWindow() const { return plugin_; }
  void SetPluginWindow(HWND plugin) { plugin_ = plugin; }
  UINT RegisteredMessage() const { return message_; }

  // Broadcasts EnumeratePlugIns until a plug-in announces itself; false after timeoutMs.
  bool Enumerate(DWORD timeoutMs);

  // Sends WM_COPYDATA to the plug-in window; returns SendMessage's answer. `sender` is the
  // wParam (normally this host's window); data may be null to send no bytes.
  LRESULT Send(std::int32_t code, const void* data, DWORD size, HWND sender);
  LRESULT Send(std::int32_t code, const void* data, DWORD size) { return Send(code, data, size, Handle()); }
  // A command with a 4-byte payload.
  LRESULT Send4(std::int32_t code, std::uint32_t value) { return Send(code, &value, 4); }
  LRESULT SendInitialize();
  LRESULT SendSettingsText(const std::string& text);

  // Pumps messages until `accept` takes one of the records received (oldest first), which is
  // then removed and returned; false after timeoutMs.
  bool WaitFor(const std::function<bool(const Received&)>& accept, DWORD timeoutMs, Received* out = nullptr);
  bool WaitForKind(const std::string& kind, DWORD timeoutMs, Received* out = nullptr);

  // Pumps messages for the given time (for tools; tests wait for events instead).
  void Pump(DWORD ms);
  // Pumps messages until `done` is true; false after timeoutMs.
  bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);

  // Records received and not yet taken.
  std::deque<Received>& Inbox() { return inbox_; }
  // Called for each record as it arrives (for printing).
  void OnReceive(std::function<void(const Received&)> f) { onReceive_ = std::move(f); }
  // Decides the answer to each WM_COPYDATA (1 without it); called before OnReceive, it may add
  // fields to the record.
  void OnCopyData(std::function<LRESULT(Received&)> f) { onCopyData_ = std::move(f); }
  // The next record of `code` is answered only after `ms`, while messages are processed: the
  // plug-in waits inside its send meanwhile (a busy host). `onHold` runs when the hold begins.
  void HoldReply(std::int32_t code, DWORD ms, std::function<void()> onHold = nullptr) {
    holdCode_ = code;
    holdMs_ = ms;
    onHold_ = std::move(onHold);
  }
  // A reply is being held: the plug-in still waits inside its send.
  bool Holding() const { return holding_; }

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  HWND plugin_ = nullptr;
  UINT message_ = 0;
  std::deque<Received> inbox_;
  std::function<void(const Received&)> onReceive_;
  std::function<LRESULT(Received&)> onCopyData_;
  std::int32_t holdCode_ = -1;
  DWORD holdMs_ = 0;
  std::function<void()> onHold_;
  bool holding_ = false;
};

}  // namespace qx::host
