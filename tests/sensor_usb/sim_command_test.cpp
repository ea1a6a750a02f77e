// The simulation's remote commands: what a line means, and what the simulation does with it.
#include "sensor_usb/sim/sim_command.h"

#include <gtest/gtest.h>

namespace tkr::sim {
namespace {

// A line is a verb followed by exactly its count of non-negative integers. Spaces around the words
// are allowed, but extra arguments, trailing letters, a minus sign or a value too large for 32
// bits make it invalid. The verb and numbers of invalid cases are never compared.
TEST(SimCommand, LinesAndTheirMeaning) {
  using V = SimCommand::Verb;
  const struct {
    const char* line;
    bool valid;
    V verb;
    std::int32_t a, b;
  } cases[] = {
      {"expose 4001", true, V::Expose, 4001, 0},
      {"fault 0 6", true, V::Fault, 0, 6},
      {"add 4002 1", true, V::Add, 4002, 1},
      {"clear", true, V::Clear, 0, 0},
      {"  expose   7 ", true, V::Expose, 7, 0},
      {"", false, V::Clear, 0, 0},
      {"expose", false, V::Clear, 0, 0},
      {"expose 1 2", false, V::Clear, 0, 0},
      {"expose -1", false, V::Clear, 0, 0},
      {"expose 12abc", false, V::Clear, 0, 0},
      {"fault 0", false, V::Clear, 0, 0},
      {"explode 1", false, V::Clear, 0, 0},
      {"expose 99999999999", false, V::Clear, 0, 0},
  };
  // The image verb takes everything after the identifier as the path. Inner spaces are kept and
  // trailing ones are trimmed.
  const auto image = ParseSimCommand("image 4001 C:\\test images\\a_10_20.raw ");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->What, V::Image);
  EXPECT_EQ(image->A, 4001);
  EXPECT_EQ(image->Text, "C:\\test images\\a_10_20.raw");
  EXPECT_FALSE(ParseSimCommand("image 4001"));
  EXPECT_FALSE(ParseSimCommand("image x C:\\a.raw"));
  // Forward slashes and a lower-case drive letter are accepted too.
  EXPECT_TRUE(ParseSimCommand("image 4001 z:/tmp/a_1_1.raw"));
  // The simulation reads only local files named by an absolute path.
  for (const char* path :
       {"\\\\server\\share\\a_1_1.raw", "//server/share/a_1_1.raw", "\\\\?\\C:\\a_1_1.raw", "\\\\.\\pipe\\x",
        "a_1_1.raw", "images\\a_1_1.raw", "..\\a_1_1.raw", "\\a_1_1.raw", "C:a_1_1.raw", "1:\\a_1_1.raw", "C:"}) {
    // Each path must be refused both by the parser and by the path check on its own.
    EXPECT_FALSE(ParseSimCommand(std::string("image 4001 ") + path)) << path;
    EXPECT_FALSE(IsLocalImagePath(path)) << path;
  }
  for (const auto& c : cases) {
    const auto parsed = ParseSimCommand(c.line);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.line;
    if (!parsed) continue;
    EXPECT_EQ(parsed->What, c.verb) << c.line;
    EXPECT_EQ(parsed->A, c.a) << c.line;
    EXPECT_EQ(parsed->B, c.b) << c.line;
  }
}

TEST(SimCommand, TheSimulationCarriesThemOut) {
  SimBackend sim;
  EXPECT_TRUE(ApplySimCommand(sim, *ParseSimCommand("add 4001 0")));
  EXPECT_TRUE(ApplySimCommand(sim, *ParseSimCommand("add 4002 1")));
  EXPECT_EQ(sim.SensorCount(), 2);
  EXPECT_TRUE(ApplySimCommand(sim, *ParseSimCommand("expose 4002")));
  EXPECT_FALSE(ApplySimCommand(sim, *ParseSimCommand("expose 4999")));  // no such sensor
  EXPECT_FALSE(ApplySimCommand(sim, *ParseSimCommand("fault 0 99")));   // no such fault
  // Fault codes are checked when applied, not when parsed. 10 and 99 are refused, while 9 and 0
  // are taken.
  EXPECT_FALSE(ApplySimCommand(sim, *ParseSimCommand("fault 0 10")));
  EXPECT_TRUE(ApplySimCommand(sim, *ParseSimCommand("fault 1 9")));  // silent in the middle of a frame
  EXPECT_TRUE(ApplySimCommand(sim, *ParseSimCommand("fault 1 0")));
  EXPECT_FALSE(ApplySimCommand(sim, *ParseSimCommand("add 4003 7")));
  EXPECT_TRUE(ApplySimCommand(sim, *ParseSimCommand("fault 0 6")));  // pulled
  // A pulled sensor can no longer be exposed, so the command fails.
  EXPECT_FALSE(ApplySimCommand(sim, *ParseSimCommand("expose 4001")));
  EXPECT_TRUE(ApplySimCommand(sim, *ParseSimCommand("image 4002 C:\\a_1_1.raw")));
  // A queued image file is handed out once per sensor identifier, then the answer is empty.
  EXPECT_EQ(sim.TakeNextImageFile(4002), "C:\\a_1_1.raw");
  EXPECT_EQ(sim.TakeNextImageFile(4002), "");  // taken once
  // Clear removes every sensor, including the pulled one.
  EXPECT_TRUE(ApplySimCommand(sim, *ParseSimCommand("clear")));
  EXPECT_EQ(sim.SensorCount(), 0);
}

}  // namespace
}  // namespace tkr::sim
