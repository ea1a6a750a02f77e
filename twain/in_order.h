#pragma once
// InOrder: events handled one after the other in the order they came. An event that arrives
// while another is being handled (the handler pumps messages, an application's callback runs a
// message loop) is queued and handled after it, never in the middle of it.
#include <deque>
#include <functional>
#include <utility>

namespace qx::twain {

template <typename Event>
class InOrder {
 public:
  explicit InOrder(std::function<void(const Event&)> handle) : handle_(std::move(handle)) {}

  void Take(Event e) {
    waiting_.push_back(std::move(e));
    if (handling_) return;  // the loop below of the outer call takes it
    handling_ = true;
    while (!waiting_.empty()) {
      const Event next = std::move(waiting_.front());
      waiting_.pop_front();
      handle_(next);
    }
    handling_ = false;
  }

 private:
  std::function<void(const Event&)> handle_;
  std::deque<Event> waiting_;
  bool handling_ = false;
};

}  // namespace qx::twain
