// The close gate's answers by name, as traces show them.
#include "plugin/controller/close_gate.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(CloseGate, AnswersHaveNames) {
  EXPECT_STREQ(CloseAnswerName(CloseAnswer::Refused), "Refused");
  EXPECT_STREQ(CloseAnswerName(CloseAnswer::Deferred), "Deferred");
  EXPECT_STREQ(CloseAnswerName(CloseAnswer::Marked), "Marked");
  EXPECT_STREQ(CloseAnswerName(static_cast<CloseAnswer>(9)), "Unknown");
}

}  // namespace
}  // namespace qx
