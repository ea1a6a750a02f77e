// The trace channel against a real mailslot reader in the same process. A datagram write is
// synchronous, so whether a line arrived can be checked at once.
#include <gtest/gtest.h>

#include <memory>

#include "plugin/protocol/mdlTrace.h"
#include "tools/traceview/trace_reader.h"

namespace qx {
namespace {

std::string WithoutTick(const std::string& line) {
  const auto close = line.find(']');
  return close == std::string::npos ? line : line.substr(close + 1);
}

TEST(TraceChannel, WritesLinesThroughTheMailslot) {
  auto reader = std::make_unique<TraceReader>();
  ASSERT_TRUE(reader->Ok());

  ASSERT_TRUE(OpenTrace(false));
  EXPECT_FALSE(OpenTrace(false));  // already open: the first handle stays in use

  WriteTrace("clsPlugin: Class_Terminate");
  auto line = reader->TryRead();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->front(), '[');
  EXPECT_EQ(WithoutTick(*line), "clsPlugin: Class_Terminate");

  WriteTrace(std::string(1000, 'x'));
  line = reader->TryRead();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->size(), 399u);  // 399 characters and the zero byte: one 400-byte datagram

  WriteTrace("");
  line = reader->TryRead();
  ASSERT_TRUE(line);
  EXPECT_EQ(WithoutTick(*line), "");

  // (When a write fails the channel goes silent; Wine's mailslots never refuse a write, so that
  // rule is tested over a writer of the test's own in tests/protocol/trace_channel_test.cpp.)
  // The writer keeps the mailslot's name taken, so a new reader can only come after it closed.
  reader.reset();
  CloseTrace();
  reader = std::make_unique<TraceReader>();
  ASSERT_TRUE(reader->Ok());

  // A line written after closing is dropped; opening again starts afresh.
  WriteTrace("after close");
  EXPECT_FALSE(reader->TryRead());
  ASSERT_TRUE(OpenTrace(false));
  WriteTrace("again");
  line = reader->TryRead();
  ASSERT_TRUE(line);
  EXPECT_EQ(WithoutTick(*line), "again");
  CloseTrace();
}

TEST(TraceChannel, AFailedOpenStaysSilentEvenForALaterReader) {
  EXPECT_FALSE(OpenTrace(false));
  WriteTrace("nobody listens");  // must not fail towards the caller
  TraceReader reader;
  ASSERT_TRUE(reader.Ok());
  WriteTrace("too late");
  EXPECT_FALSE(reader.TryRead());
  CloseTrace();
}

}  // namespace
}  // namespace qx
