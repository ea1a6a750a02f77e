#pragma once
// The trace channel's rules, apart from the mailslot: closed at start, open after a successful
// open, silent for good after the first failed write (until it is closed and opened again), and
// silent after a failed open. Lines written while closed are dropped. mdlTrace keeps the one
// channel of the process over the mailslot; tests give it a writer of their own.
#include <cstdint>
#include <functional>
#include <string>

namespace qx {

class TraceChannel {
 public:
  // Writes one datagram; false when the write failed.
  using Writer = std::function<bool(const std::string& datagram)>;

  // False, and nothing changes, when the channel is already open.
  bool Open(Writer writer);
  // An open that failed: the channel stays silent until it is opened again.
  void OpenFailed();
  void Write(std::int32_t tickCount, const std::string& text);
  void Close();

  bool IsOpen() const { return open_; }
  bool IsFailed() const { return failed_; }

 private:
  Writer writer_;
  bool open_ = false;
  bool failed_ = false;
};

}  // namespace qx
