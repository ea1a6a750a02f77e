#pragma once
// A watchdog for calls that could block on a sensor that does not answer: the call runs on a
// thread of its own, and when it has not returned after a generous limit the test releases it
// (by aborting the pipes) and learns that it had to, so a hang becomes a failure.
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace tkr::test {

// Far above every bound the library sets: only a call that would wait for ever meets it.
constexpr std::chrono::seconds kWatchdogLimit{60};

// A call under way on a thread of its own.
class BackgroundCall {
 public:
  explicit BackgroundCall(std::function<void()> call) : task_(std::move(call)), returned_(task_.get_future()) {
    runner_ = std::thread(std::move(task_));
  }
  ~BackgroundCall() {
    if (runner_.joinable()) runner_.join();
  }
  BackgroundCall(const BackgroundCall&) = delete;
  BackgroundCall& operator=(const BackgroundCall&) = delete;

  // True when the call returned by itself within `limit`. Otherwise `release` is called until
  // it has returned, and the answer is false.
  bool Join(std::chrono::milliseconds limit, const std::function<void()>& release) {
    const bool inTime = returned_.wait_for(limit) == std::future_status::ready;
    if (!inTime) {
      do release();
      while (returned_.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready);
    }
    runner_.join();
    return inTime;
  }

 private:
  std::packaged_task<void()> task_;
  std::future<void> returned_;
  std::thread runner_;
};

inline bool ReturnsWithin(std::chrono::milliseconds limit, const std::function<void()>& call,
                          const std::function<void()>& release) {
  return BackgroundCall(call).Join(limit, release);
}

}  // namespace tkr::test
