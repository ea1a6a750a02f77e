// What the enhancement settings dialog accepts: whole numbers within each parameter's range;
// the first one that is not gives a message naming the parameter and its range.
#include <gtest/gtest.h>

#include "outside/enhance/settings_form.h"

namespace qx::enhance {
namespace {

TEST(SettingsForm, ReadsEveryValueOrNamesTheFirstBadOne) {
  const SettingsTexts texts;
  DeviceParameters current;
  // Entries may carry surrounding spaces, as " 150 " shows; parameters not listed keep their value
  // from `current`, so Contrast reads back as the 3 it had.
  auto read = ReadSettings({{param::SharpenPercent, " 150 "}, {param::Brightness, "-20"}}, current, texts);
  ASSERT_TRUE(std::holds_alternative<DeviceParameters>(read));
  EXPECT_EQ(std::get<DeviceParameters>(read).Get(param::SharpenPercent), 150);
  EXPECT_EQ(std::get<DeviceParameters>(read).Get(param::Brightness), -20);
  EXPECT_EQ(std::get<DeviceParameters>(read).Get(param::Contrast), 3);  // not given: kept

  struct Case {
    std::int32_t Number;
    const char* Text;
  };
  // A valid WindowMode entry goes first in each call, so the problem reported must be the bad
  // entry's. The bad texts are above range, not a number, below range, empty, a fraction, and a
  // number beyond 32 bits.
  for (const Case& c :
       {Case{param::SharpenPercent, "401"}, Case{param::SharpenPercent, "abc"}, Case{param::Brightness, "-51"},
        Case{param::SharpenRadius, ""}, Case{param::Contrast, "2.5"}, Case{param::NoiseFilter, "99999999999"}}) {
    auto bad = ReadSettings({{param::WindowMode, "1"}, {c.Number, c.Text}}, current, texts);
    ASSERT_TRUE(std::holds_alternative<SettingsProblem>(bad)) << c.Text;
    const auto& problem = std::get<SettingsProblem>(bad);
    EXPECT_EQ(problem.Number, c.Number);
    const ParameterInfo* p = FindParameter(c.Number);
    EXPECT_EQ(problem.Message, texts.Label(c.Number) + ": please enter a whole number from " + std::to_string(p->Min) +
                                   " to " + std::to_string(p->Max) + ".");
  }
}

TEST(SettingsForm, FormatTextReplacesNumberedPlaceholders) {
  EXPECT_EQ(FormatText("%1 von %2 bis %3", {"A", "0", "9"}), "A von 0 bis 9");
  // Placeholders may come in any order; %4, which has no argument, and a trailing % are left as
  // written.
  EXPECT_EQ(FormatText("%3%1 %4 100%", {"a", "b", "c"}), "ca %4 100%");
  EXPECT_EQ(FormatText("", {"a"}), "");
}

}  // namespace
}  // namespace qx::enhance
