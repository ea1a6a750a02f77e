/*
 * Implements every HostPort call in memory. Sends are copied into Sent, posts raise
 * PendingSignals, retry start and stop flip RetryRunning, and blocks come from the heap while
 * LiveBlocks counts those still alive. Public fields such as SendResult, FailPost and
 * FailAllocation let a test make later calls fail, and HasTrace and CountTraces read back the
 * traces.
 */
#pragma once
// A HostPort that records what the protocol code sends, for tests without a window system.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "plugin/protocol/clsPlugin.h"
#include "plugin/protocol/host_port.h"

namespace qx::testing {

// One recorded send; the payload is copied at send time, so later changes to the caller's buffer
// do not show here.
struct SentMessage {
  WindowHandle Dest;
  WindowHandle Src;
  std::int32_t Code;
  std::vector<std::uint8_t> Bytes;

  template <typename Record>
  Record As() const {
    Record r;
    // Copies no more than sizeof(Record) and no more than was sent; a shorter payload leaves the
    // rest as Record's default construction left it.
    std::memcpy(&r, Bytes.data(), std::min(sizeof r, Bytes.size()));
    return r;
  }
};

class HeapBlock : public PayloadBlock {
 public:
  explicit HeapBlock(std::uint32_t size) : bytes_(size, 0) {}
  std::uint8_t* Data() override { return bytes_.data(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

class FakePort : public HostPort {
 public:
  // These are the handles the tests use for plug-in, host and other window; any other handle fails
  // IsWindow.
  std::set<WindowHandle> Windows{0x100, 0x200, 0x300};
  std::vector<SentMessage> Sent;
  std::vector<std::string> Traces;
  std::vector<WindowHandle> Broadcasts;
  int PendingSignals = 0;
  bool FailPost = false;
  bool FailAllocation = false;
  int FailAllocationAfter = -1;  // allocations that still succeed before every later one fails
  // Returned by every send; tests set 0 to make the host refuse.
  std::intptr_t SendResult = 1;
  int LiveBlocks = 0;
  std::uint32_t LargestBlock = 0;
  int Allocations = 0;  // blocks made
  WindowHandle Subclassed = 0;
  std::vector<WindowHandle> Closes;
  std::vector<SendKind> Kinds;
  std::function<void()> OnSend;  // runs inside each send, as messages sent meanwhile would
  bool RetryRunning = false;
  std::vector<std::string> Dialogs;
  struct DialogDetail {
    std::string Caption;
    std::int32_t Style;
    bool Annoying;
  };
  std::vector<DialogDetail> DialogDetails;
  std::vector<std::string> Logged;
  int WaitCursors = 0;
  std::vector<std::uintptr_t> RestoredCursors;

  bool IsWindow(WindowHandle w) override { return Windows.count(w) != 0; }
  std::intptr_t SendCopyData(WindowHandle dest, WindowHandle src, std::int32_t code, const void* data,
                             std::uint32_t size, SendKind kind, std::uintptr_t* sentAt) override {
    // Any non-null sentAt receives the fixed value 0x1234.
    if (sentAt) *sentAt = 0x1234;
    const auto* p = static_cast<const std::uint8_t*>(data);
    Sent.push_back({dest, src, code, std::vector<std::uint8_t>(p, p + size)});
    Kinds.push_back(kind);
    // Runs after the message is recorded, so the callback already finds it in Sent.
    if (OnSend) OnSend();
    return SendResult;
  }
  bool BroadcastRegisterPlugIn(WindowHandle w) override {
    Broadcasts.push_back(w);
    return true;
  }
  bool PostWorkSignal(WindowHandle, std::uint32_t& error) override {
    if (FailPost) {
      // The error number handed back when a post fails; the dispatcher tests expect it in the
      // trace.
      error = 1816;
      return false;
    }
    ++PendingSignals;
    return true;
  }
  void PostClose(WindowHandle w) override { Closes.push_back(w); }
  void StartStatusRetry(WindowHandle, std::uint32_t) override { RetryRunning = true; }
  void StopStatusRetry(WindowHandle) override { RetryRunning = false; }
  std::unique_ptr<PayloadBlock> AllocateBlock(std::uint32_t size) override {
    // With FailAllocationAfter at 2, two more allocations succeed and every later one returns
    // null; -1 never fails this way.
    if (FailAllocation || FailAllocationAfter == 0) return nullptr;
    if (FailAllocationAfter > 0) --FailAllocationAfter;
    LargestBlock = std::max(LargestBlock, size);
    ++Allocations;
    // Counted holds a reference to LiveBlocks, so each block must be destroyed before the port.
    struct Counted : HeapBlock {
      Counted(std::uint32_t n, int& live) : HeapBlock(n), live_(live) { ++live_; }
      ~Counted() override { --live_; }
      int& live_;
    };
    return std::make_unique<Counted>(size, LiveBlocks);
  }
  void WriteTrace(const std::string& text) override { Traces.push_back(text); }
  void Subclass(WindowHandle w, clsPlugin*) override { Subclassed = w; }
  void Unsubclass(WindowHandle) override { Subclassed = 0; }
  void ShowDialog(const std::string& msg, const std::string& caption, std::int32_t style, bool annoying) override {
    Dialogs.push_back(msg);
    DialogDetails.push_back({caption, style, annoying});
  }
  // Returns the id in angle brackets, so dialog texts show which text ids were used, for example
  // <2100>.
  std::string Text(std::int32_t id) override { return "<" + std::to_string(id) + ">"; }
  void LogStatus(const std::string& text) override { Logged.push_back(text); }
  std::uintptr_t ShowWaitCursor() override {
    ++WaitCursors;
    // The value RestoreCursor is expected to receive back.
    return 77;
  }
  void RestoreCursor(std::uintptr_t previous) override { RestoredCursors.push_back(previous); }

  bool HasTrace(const std::string& text) const {
    for (const auto& t : Traces)
      if (t == text) return true;
    return false;
  }
  int CountTraces(const std::string& prefix) const {
    int n = 0;
    // rfind at position 0 tests for a prefix; HasTrace instead needs an exact match.
    for (const auto& t : Traces) n += t.rfind(prefix, 0) == 0;
    return n;
  }
};

}  // namespace qx::testing
