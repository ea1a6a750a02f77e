#include "plugin/config/debug_log_format.h"

#include <gtest/gtest.h>

namespace qx::config {
namespace {

TEST(DebugLogFormat, MonthlyFileName) {
  EXPECT_EQ(DebugLogPath("C:\\Data\\QRT4400X", "QRT4400X", 2026, 12),
            "C:\\Data\\QRT4400X\\QRT4400X_DebugLog_2026_12.TXT");
  EXPECT_EQ(DebugLogPath("D:", "M", 2027, 1), "D:\\M_DebugLog_2027_01.TXT");
}

TEST(DebugLogFormat, HeaderAndMessageLine) {
  EXPECT_EQ(SessionHeader("QRT4400X Plugin", 1, 0, 54, "06.12.2026", "11:04:29"),
            "QRT4400X Plugin 1.0.54 Debug log session 06.12.2026 11:04:29");
  EXPECT_EQ(MessageLine("06.12.2026", "11:04:29", "No devices found"), "06.12.2026 11:04:29: No devices found");
}

TEST(DebugLogFormat, StatusBoxNewestFirstWithoutNuls) {
  EXPECT_EQ(StatusBoxText(std::string("Se\0tup", 6), "Older\r\n"), "Setup\r\nOlder\r\n");
  EXPECT_EQ(StatusBoxText("First", ""), "First\r\n");
}

TEST(DebugLogFormat, StatusBoxDropsTheOldestWholeLinesAtItsLimit) {
  std::string box;
  for (int i = 0; i < 100; ++i) box = StatusBoxText("Line " + std::to_string(i), box, 60);
  EXPECT_LE(box.size(), 60u);
  EXPECT_EQ(box.rfind("Line 99\r\nLine 98\r\n", 0), 0u);
  EXPECT_EQ(box.substr(box.size() - 2), "\r\n");
  // A single text longer than the limit is cut at the limit.
  EXPECT_EQ(StatusBoxText(std::string(100, 'x'), "", 60).size(), 60u);
}

// The line lengths the box is kept by say, after every text, the length StatusBoxText gives the
// whole box: long and short texts, texts with their own line breaks, empty ones, a lone CR at
// the end of a text, and a text longer than the whole limit.
TEST(DebugLogFormat, StatusBoxLinesCutWhereTheWholeTextIsCut) {
  const std::string texts[] = {"Setup",
                               "No devices found",
                               std::string(45, 'a'),
                               "",
                               "two\r\nlines",
                               "ends in CR\r",
                               std::string(130, 'b'),
                               "x\r\n\r\ny",
                               "Sent image 1, 1(512, 74, 4660)"};
  for (std::size_t limit : {60u, 61u, 200u}) {
    std::string box;
    StatusBoxLines lines(limit);
    for (int round = 0; round < 60; ++round) {
      const std::string& text = texts[(round * 7 + round / 9) % std::size(texts)];
      box = StatusBoxText(text, box, limit);
      ASSERT_EQ(lines.Prepend(text), box.size()) << "limit " << limit << " round " << round;
      StatusBoxLines reread(limit);
      reread.Reset(box);
      ASSERT_EQ(reread.Size(), box.size());
    }
  }
}

}  // namespace
}  // namespace qx::config

#include "plugin/config/about_text.h"

namespace qx::config {
namespace {

TEST(AboutText, RightsLineYears) {
  EXPECT_EQ(RightsLine(2015, "Quendrix AB"), "Copyright (C) 2015 Quendrix AB. All rights reserved.");
  EXPECT_EQ(RightsLine(2026, "Quendrix AB"), "Copyright (C) 2015-2026 Quendrix AB. All rights reserved.");
}

TEST(AboutText, LibraryLine) {
  EXPECT_EQ(LibraryLine("TKRUSB.dll", "12.12.2026 10:00:00", "1.0.0.3"),
            "TKRUSB.dll - 12.12.2026 10:00:00, ver: 1.0.0.3\r\n");
}

}  // namespace
}  // namespace qx::config
