#pragma once
// CTimer: a window timer with an interval and an enabled flag that raises Timer on its owner's
// thread. The system timer is killed whenever Enabled is set and when the object goes.
#include <windows.h>

#include <cstdint>
#include <functional>

namespace qx::link {

class CTimer {
 public:
  CTimer(HWND owner, std::function<void()> onTimer) : owner_(owner), onTimer_(std::move(onTimer)) {}
  ~CTimer() { Stop(); }
  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;

  std::int32_t Interval() const { return interval_; }
  void SetInterval(std::int32_t ms) {
    if (ms < 0) return;
    interval_ = ms;
    SetEnabled(enabled_);
  }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on) {
    Stop();
    enabled_ = on;
    if (on && interval_ >= 1 && owner_) {
      running_ = SetTimer(owner_, reinterpret_cast<UINT_PTR>(this), static_cast<UINT>(interval_), &CTimer::Proc) != 0;
    }
  }
  void RaiseTimer() {
    if (onTimer_) onTimer_();
  }

 private:
  static void CALLBACK Proc(HWND, UINT, UINT_PTR id, DWORD) {
    try {
      reinterpret_cast<CTimer*>(id)->RaiseTimer();
    } catch (...) {
      // Nothing unwinds through the system's timer dispatch; the next tick tries again.
    }
  }
  void Stop() {
    if (running_) KillTimer(owner_, reinterpret_cast<UINT_PTR>(this));
    running_ = false;
  }

  HWND owner_;
  std::function<void()> onTimer_;
  std::int32_t interval_ = 0;
  bool enabled_ = false;
  bool running_ = false;
};

}  // namespace qx::link
