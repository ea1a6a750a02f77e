#include "twain/in_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::twain {
namespace {

TEST(InOrder, AnEventArrivingDuringAnotherWaitsUntilItIsHandled) {
  std::vector<std::string> log;
  InOrder<int>* self = nullptr;
  InOrder<int> events([&](const int& e) {
    log.push_back("begin " + std::to_string(e));
    // The first event's handler lets two more in, as a message loop inside it would.
    if (e == 1) {
      self->Take(2);
      self->Take(3);
    }
    log.push_back("end " + std::to_string(e));
  });
  self = &events;
  events.Take(1);
  EXPECT_EQ(log, (std::vector<std::string>{"begin 1", "end 1", "begin 2", "end 2", "begin 3", "end 3"}));
  log.clear();
  events.Take(4);
  EXPECT_EQ(log, (std::vector<std::string>{"begin 4", "end 4"}));
}

}  // namespace
}  // namespace qx::twain
