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

TEST(TraceChannel, WritesLinesAndGoesSilentAfterAFailure) {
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

  // The reader goes away: the next write fails and the channel stays silent from then on, even
  // for a reader that comes back.
  reader.reset();
  WriteTrace("lost");
  reader = std::make_unique<TraceReader>();
  ASSERT_TRUE(reader->Ok());
  WriteTrace("after the failure");
  EXPECT_FALSE(reader->TryRead());

  // Closing and opening again starts afresh; a line written after closing is dropped.
  CloseTrace();
  WriteTrace("after close");
  EXPECT_FALSE(reader->TryRead());
  ASSERT_TRUE(OpenTrace(false));
  WriteTrace("again");
  line = reader->TryRead();
  ASSERT_TRUE(line);
  EXPECT_EQ(WithoutTick(*line), "again");
  CloseTrace();
}

TEST(TraceChannel, WithoutAReaderTheOpenFailsQuietly) {
  EXPECT_FALSE(OpenTrace(false));
  WriteTrace("nobody listens");  // must not fail towards the caller
  CloseTrace();
}

}  // namespace
}  // namespace qx
