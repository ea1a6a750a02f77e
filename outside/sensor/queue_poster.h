#pragma once
// A UI poster for programs without a message loop (the native tests and the benchmarks): the
// thread that calls RunUntil plays the user-interface thread, and posted tasks run only there.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "outside/sensor/ui_poster.h"

namespace qx::sensor {

class QueuePoster : public UiPoster {
 public:
  void Post(std::function<void()> task) override {
    std::lock_guard<std::mutex> g(lock_);
    tasks_.push_back(std::move(task));
    wake_.notify_all();
  }
  // Runs the tasks posted so far, without waiting for more.
  void RunPosted() {
    std::deque<std::function<void()>> posted;
    {
      std::lock_guard<std::mutex> g(lock_);
      posted.swap(tasks_);
    }
    for (auto& task : posted) task();
  }
  // Runs posted tasks until `done` holds; false when it did not within a generous limit.
  bool RunUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> g(lock_);
        if (!wake_.wait_until(g, limit, [this] { return !tasks_.empty(); })) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace qx::sensor
