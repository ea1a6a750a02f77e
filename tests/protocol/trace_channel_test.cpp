#include "plugin/protocol/trace_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

// A writer that records what reaches it and fails while told to.
struct Sink {
  std::vector<std::string> Lines;
  bool Fail = false;
  int Attempts = 0;
  TraceChannel::Writer Writer() {
    return [this](const std::string& datagram) {
      ++Attempts;
      if (Fail) return false;
      Lines.push_back(datagram.substr(0, datagram.size() - 1));  // without the zero byte
      return true;
    };
  }
};

TEST(TraceChannel, GoesSilentAfterAFailedWriteUntilOpenedAgain) {
  Sink sink;
  TraceChannel ch;
  ASSERT_TRUE(ch.Open(sink.Writer()));
  ch.Write(7, "first");
  sink.Fail = true;
  ch.Write(8, "lost");
  EXPECT_TRUE(ch.IsFailed());
  sink.Fail = false;  // the reader is back: the channel still says nothing, and does not try
  ch.Write(9, "after the failure");
  EXPECT_EQ(sink.Attempts, 2);
  EXPECT_EQ(sink.Lines, (std::vector<std::string>{"[7]first"}));

  ch.Close();
  ch.Write(10, "while closed");
  ASSERT_TRUE(ch.Open(sink.Writer()));
  ch.Write(11, "again");
  EXPECT_EQ(sink.Lines, (std::vector<std::string>{"[7]first", "[11]again"}));
}

TEST(TraceChannel, ASecondOpenKeepsTheFirstWriterAndAFailedOpenStaysSilent) {
  Sink first, second;
  TraceChannel ch;
  ASSERT_TRUE(ch.Open(first.Writer()));
  EXPECT_FALSE(ch.Open(second.Writer()));
  ch.Write(1, "x");
  EXPECT_EQ(first.Lines.size(), 1u);
  EXPECT_EQ(second.Attempts, 0);

  TraceChannel failed;
  failed.OpenFailed();
  failed.Write(2, "nobody listens");
  EXPECT_FALSE(failed.IsOpen());
  EXPECT_TRUE(failed.IsFailed());
  ASSERT_TRUE(failed.Open(second.Writer()));  // a later open starts afresh
  failed.Write(3, "y");
  EXPECT_EQ(second.Lines, (std::vector<std::string>{"[3]y"}));
}

}  // namespace
}  // namespace qx
