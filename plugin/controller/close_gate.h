#pragma once
// When the main window may go. A close asked for by the window system, another program, the
// host, the menu or the watchdog never releases anything at once: it only marks the window for
// unloading, and the program's outermost message loop carries the unload out between two
// messages, when no handler of the plug-in is on the stack. So no object is released while one
// of its methods runs, however deeply the close arrived (inside a send to the host, a message
// dialog or a wait that processes messages). The objects themselves are released only after the
// message loop has ended.
namespace qx {

enum class CloseAnswer {
  Refused,   // an activation or the setup sequence runs
  Deferred,  // a stop of capture runs: the caller asks again once it has ended
  Marked,    // the window unloads at the next chance (or is already unloading)
};

// "Refused", "Deferred", "Marked"; "Unknown" for a value outside the set.
const char* CloseAnswerName(CloseAnswer answer);

class CloseGate {
 public:
  // `forced` is the close of a plug-in whose host is gone: nothing running keeps the window.
  CloseAnswer Request(bool activationBusy, bool stopRunning, bool forced = false);

  bool Marked() const { return state_ == State::Marked; }
  bool Unloading() const { return state_ == State::Unloading; }
  // True for a window that is marked or unloading: handlers start nothing new then.
  bool Closing() const { return state_ != State::Open; }

  // For the outermost message loop only: true once, when a marked unload is to run now.
  bool BeginUnload();

 private:
  enum class State { Open, Marked, Unloading };
  State state_ = State::Open;
};

}  // namespace qx
