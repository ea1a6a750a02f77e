/*
 * Tests loading and saving the plugin settings record against a fake registry and a fake
 * environment. LoadSettingsFrom fills the record and returns a list of notes about values it
 * replaced or folders it could not use; SaveSettingsTo writes the persistent fields back and
 * returns the names of values that were refused. Cases cover defaults, range and parse rules for
 * each value, how the plugin key moves when an OEM name is stored, the fallback chain for the data
 * folder, and saving when some or all writes fail. Each case builds its own FakeRegistry and
 * FakeEnvironment, so no state carries over.
 */
#include "plugin/config/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/registry/fake_registry.h"

namespace qx::config {
namespace {

using registry::FakeRegistry;
using registry::Root;

// Stands in for the INI file, the common data folders and the file system so tests can choose what
// each query answers.
class FakeEnvironment : public SettingsEnvironment {
 public:
  std::map<std::string, std::string> Ini;  // "section|key"
  std::string Common = "C:\\ProgramData\\Quendrix AB\\Quendrix 3";
  std::string Machine = "C:\\ProgramData";
  std::string Temp = "C:\\Users\\anna\\Temp";
  // Paths listed here make PrepareFolder return an empty string, the signal that a folder cannot
  // be used.
  std::set<std::string> Unusable;  // folders PrepareFolder cannot make
  std::set<std::string> Folders;
  std::vector<std::string> Prepared;
  std::string ReadIni(const std::string& section, const std::string& key) override {
    auto it = Ini.find(section + "|" + key);
    return it == Ini.end() ? std::string() : it->second;
  }
  std::string HostCommonApplData() override { return Common; }
  std::string MachineCommonApplData() override { return Machine; }
  std::string TempFolder() override { return Temp; }
  // Each call is recorded in order so tests can count which candidate folders were tried.
  std::string PrepareFolder(const std::string& path) override {
    Prepared.push_back(path);
    // Returns an empty string for a folder that cannot be made; any other path comes back with a
    // "short:" prefix.
    if (Unusable.count(path)) return {};
    return "short:" + path;  // the short form of the path
  }
  bool FolderExists(const std::string& path) override { return Folders.count(path) > 0; }
};

const std::string kPluginOptions = "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin\\Options";

// Wraps LoadSettingsFrom for tests that do not look at the returned notes.
PluginSettingsRecord Load(FakeRegistry& reg, FakeEnvironment& env) {
  PluginSettingsRecord s;
  LoadSettingsFrom(s, reg, env);
  return s;
}

// An empty registry and INI give every field its default; only one data folder is prepared, the
// host folder plus the model name.
TEST(Settings, NoValuesAtAllGiveEveryDefault) {
  FakeRegistry reg;
  FakeEnvironment env;
  const auto s = Load(reg, env);
  EXPECT_EQ(s.Company, "Quendrix AB");
  EXPECT_EQ(s.HostApp, "Quendrix 3");
  EXPECT_EQ(s.ModelName, "QRT4400X");
  EXPECT_EQ(s.HostKey, "SOFTWARE\\Quendrix AB\\Quendrix 3");
  EXPECT_EQ(s.PluginKey, "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin");
  EXPECT_EQ(s.Language, "English");
  EXPECT_EQ(s.Visible, 0);
  EXPECT_EQ(s.Verbose, 0);
  EXPECT_EQ(s.AutoStart, 0);
  EXPECT_EQ(s.OEMName, "QRT4400X Plugin");
  EXPECT_EQ(s.OEMModelName, "QRT4400X");
  EXPECT_EQ(s.Left, 0);
  EXPECT_EQ(s.Top, 0);
  EXPECT_EQ(s.IncidentThreshold, 440);
  EXPECT_EQ(s.EndThreshold, 437);
  EXPECT_EQ(s.IntegrationTime, 500);
  EXPECT_EQ(s.BitDepth, 8);
  EXPECT_EQ(s.CornerColor, 0);
  EXPECT_FLOAT_EQ(s.TrimTop, 3.0f);
  EXPECT_FLOAT_EQ(s.TrimBottom, 3.0f);
  EXPECT_TRUE(s.SavePreview);
  EXPECT_TRUE(s.Enhance);
  EXPECT_EQ(s.CentralCALFolder, "");
  EXPECT_FALSE(s.DebugLog);
  EXPECT_FALSE(s.Simulate);
  ASSERT_EQ(env.Prepared.size(), 1u);
  EXPECT_EQ(env.Prepared[0], env.Common + "\\QRT4400X");
  EXPECT_EQ(s.DataFolder, "short:" + env.Common + "\\QRT4400X");
}

// Candidates run host folder, machine folder, then the temporary folder, each with the model name
// appended; every rejected one adds a note, and a final note names the folder picked.
TEST(Settings, TheDataFolderFallsBackToAFolderThatCanBeUsedAndSaysSo) {
  const std::string host = "C:\\ProgramData\\Quendrix AB\\Quendrix 3\\QRT4400X";
  const std::string machine = "C:\\ProgramData\\QRT4400X";
  const std::string tempModel = "C:\\Users\\anna\\Temp\\QRT4400X";
  const struct {
    bool hostGivesFolder;
    std::set<std::string> unusable;
    std::string expected;
    std::vector<std::string> notes;
  } cases[] = {
      {true, {}, "short:" + host, {}},
      {false,
       {},
       "short:" + machine,
       {"The connection provider gave no host data folder", "Data folder: short:" + machine}},
      {true, {host}, "short:" + machine, {"Data folder cannot be used: " + host, "Data folder: short:" + machine}},
      {true,
       {host, machine},
       "short:" + tempModel,
       {"Data folder cannot be used: " + host, "Data folder cannot be used: " + machine,
        "Data folder: short:" + tempModel}},
      // Nothing usable: still a folder of our own, never the bare temporary folder.
      {true,
       {host, machine, tempModel},
       tempModel,
       {"Data folder cannot be used: " + host, "Data folder cannot be used: " + machine,
        "Data folder cannot be used: " + tempModel, "Data folder: " + tempModel}},
  };
  // Each case expects both the chosen folder and the exact list and order of notes.
  for (const auto& c : cases) {
    FakeRegistry reg;
    FakeEnvironment env;
    // An empty host path gives its own note before the machine folder is tried.
    if (!c.hostGivesFolder) env.Common.clear();
    env.Unusable = c.unusable;
    PluginSettingsRecord s;
    const auto notes = LoadSettingsFrom(s, reg, env);
    EXPECT_EQ(s.DataFolder, c.expected) << c.expected;
    EXPECT_EQ(notes, c.notes) << c.expected;
  }
}

TEST(Settings, BitDepthAndEnhanceRules) {
  const struct {
    const char* stored;
    std::int16_t depth;
    bool enhance;
  } cases[] = {{"12", 12, false}, {"16", 16, false}, {"10", 8, false},  {"8", 8, false},
               {"", 8, true},     {"1", 8, true},    {" 12", 8, false}, {"12.0", 8, false}};
  // The same text is stored for both values: only 12 and 16 are kept as bit depths, and Enhance is
  // true only for an empty value or "1", as the table shows.
  for (const auto& c : cases) {
    FakeRegistry reg;
    FakeEnvironment env;
    reg.Set(Root::LocalMachine, kPluginOptions, "Bitdepth", c.stored);
    reg.Set(Root::LocalMachine, kPluginOptions, "Enhance", c.stored);
    const auto s = Load(reg, env);
    EXPECT_EQ(s.BitDepth, c.depth) << c.stored;
    EXPECT_EQ(s.Enhance, c.enhance) << c.stored;
  }
}

// Each value below is malformed in a different way and is expected either to fall back to its
// default or to be clamped.
TEST(Settings, HostileRegistryValuesGiveDefaults) {
  FakeRegistry reg;
  FakeEnvironment env;
  reg.Set(Root::LocalMachine, kPluginOptions, "IncidentThreshold", "x12");
  // A 2000-digit value is expected to give the default, 437, not a clamped number.
  reg.Set(Root::LocalMachine, kPluginOptions, "EndThreshold", std::string(2000, '7'));  // too long
  // A value of the wrong registry type is ignored and the default 500 is used.
  reg.Set(Root::LocalMachine, kPluginOptions, "IntegrationTime", "650", registry::ValueType::Other);
  // An over-long number that is still read is clamped to the largest 32-bit value.
  reg.Set(Root::LocalMachine, kPluginOptions, "CornerColor", "99999999999999999999");
  reg.Set(Root::LocalMachine, kPluginOptions, "TrimTop", "abc");
  reg.Set(Root::LocalMachine, kPluginOptions, "TrimBottom", "4.5");
  // "01" is expected to leave Visible at 0.
  reg.Set(Root::LocalMachine, kPluginOptions, "Visible", "01");
  const auto s = Load(reg, env);
  EXPECT_EQ(s.IncidentThreshold, 440);  // present but not a number: 0, outside the range
  EXPECT_EQ(s.EndThreshold, 437);
  EXPECT_EQ(s.IntegrationTime, 500);
  EXPECT_EQ(s.CornerColor, 2147483647);
  EXPECT_FLOAT_EQ(s.TrimTop, 3.0f);
  EXPECT_FLOAT_EQ(s.TrimBottom, 4.5f);
  EXPECT_EQ(s.Visible, 0);
}

// Out-of-range values give the default and exactly one note, which shows the number as parsed, so
// "abc" and "0.4" both report 0 and "99999999999" reports 2147483647.
TEST(Settings, SensorParametersOutsideTheirRangesGiveTheDefaultAndANote) {
  const struct {
    const char* name;
    const char* stored;
    std::int32_t expected;
    const char* note;  // nullptr: none
  } cases[] = {
      {"IncidentThreshold", "0", 440, "IncidentThreshold 0 is outside 1 to 65535; 440 is used"},
      {"IncidentThreshold", "-5", 440, "IncidentThreshold -5 is outside 1 to 65535; 440 is used"},
      {"IncidentThreshold", "1", 1, nullptr},
      {"IncidentThreshold", "65535", 65535, nullptr},
      {"IncidentThreshold", "65536", 440, "IncidentThreshold 65536 is outside 1 to 65535; 440 is used"},
      {"IncidentThreshold", "abc", 440, "IncidentThreshold 0 is outside 1 to 65535; 440 is used"},
      {"EndThreshold", "0", 437, "EndThreshold 0 is outside 1 to 65535; 437 is used"},
      {"EndThreshold", "0.4", 437, "EndThreshold 0 is outside 1 to 65535; 437 is used"},
      {"EndThreshold", "700", 700, nullptr},
      {"EndThreshold", "99999999999", 437, "EndThreshold 2147483647 is outside 1 to 65535; 437 is used"},
      {"IntegrationTime", "0", 500, "IntegrationTime 0 is outside 1 to 10000; 500 is used"},
      {"IntegrationTime", "10000", 10000, nullptr},
      {"IntegrationTime", "10001", 500, "IntegrationTime 10001 is outside 1 to 10000; 500 is used"},
      {"IntegrationTime", "1", 1, nullptr},
  };
  // Picks the field that matches the value name so one table can check all three parameters.
  for (const auto& c : cases) {
    FakeRegistry reg;
    FakeEnvironment env;
    reg.Set(Root::LocalMachine, kPluginOptions, c.name, c.stored);
    PluginSettingsRecord s;
    const auto notes = LoadSettingsFrom(s, reg, env);
    const std::int32_t loaded = std::string(c.name) == "IncidentThreshold" ? s.IncidentThreshold
                                : std::string(c.name) == "EndThreshold"    ? s.EndThreshold
                                                                           : s.IntegrationTime;
    EXPECT_EQ(loaded, c.expected) << c.name << " " << c.stored;
    EXPECT_EQ(notes, c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{})
        << c.name << " " << c.stored;
  }
}

// Absent gives 120 seconds; parsed values are held to 5 to 3600, so "1", "abc" (parsed as 0) and
// "-3" all become 5.
TEST(Settings, ImageSendTimeoutIsHeldWithinItsRange) {
  const struct {
    const char* text;
    std::int32_t seconds;
  } cases[] = {{nullptr, 120}, {"30", 30}, {"1", 5}, {"999999", 3600}, {"abc", 5}, {"-3", 5}};
  for (const auto& c : cases) {
    FakeRegistry reg;
    FakeEnvironment env;
    if (c.text) reg.Set(Root::LocalMachine, kPluginOptions, "ImageSendTimeout", c.text);
    EXPECT_EQ(Load(reg, env).ImageSendTimeout, c.seconds) << (c.text ? c.text : "absent");
  }
}

// Leading blanks are skipped, parsing stops at the first non-numeric character, decimals are
// rounded (2.6 to 3), and anything unparsable is 0.
TEST(Settings, NumericValueTakesTheNumberAtTheStart) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {{"450", 450}, {" 12abc", 12}, {"-7", -7}, {"2.6", 3},
               {"abc", 0},   {"", 0},        {"-", 0},   {"-99999999999", -2147483647 - 1}};
  // The last case shows clamping to the smallest 32-bit value.
  for (const auto& c : cases) EXPECT_EQ(NumericValue(c.text), c.value) << c.text;
}

// An OEMName stored under the product key moves the plugin key to one named after it; values read
// before the move come from the product key.
TEST(Settings, OemNameMovesLaterReadsAndWrites) {
  FakeRegistry reg;
  FakeEnvironment env;
  const std::string product = "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin";
  const std::string oem = "SOFTWARE\\Quendrix AB\\Plugins\\Acme Sensor Plugin";
  // The stored name is trimmed; the OEMName under the OEM key is not read.
  reg.Set(Root::LocalMachine, product, "OEMName", " Acme Sensor Plugin ");
  reg.Set(Root::LocalMachine, product + "\\Options", "Visible", "1");  // read before the switch
  reg.Set(Root::LocalMachine, product + "\\Options", "IntegrationTime", "111");
  reg.Set(Root::LocalMachine, oem + "\\Options", "IntegrationTime", "222");
  reg.Set(Root::LocalMachine, oem, "OEMName", "Ignored");
  auto s = Load(reg, env);
  EXPECT_EQ(s.OEMName, "Acme Sensor Plugin");
  // Worked example: "Acme Sensor Plugin" gives the model name "ACME SENSOR".
  EXPECT_EQ(s.OEMModelName, "ACME SENSOR");
  EXPECT_EQ(s.PluginKey, oem);
  EXPECT_EQ(s.Visible, 1);
  EXPECT_EQ(s.IntegrationTime, 222);

  s.IntegrationTime = 333;
  // Saving goes to the OEM key too, leaving the product key's 111 untouched.
  SaveSettingsTo(s, reg);
  ASSERT_NE(reg.Get(Root::LocalMachine, oem + "\\Options", "IntegrationTime"), nullptr);
  EXPECT_EQ(registry::ValueText(*reg.Get(Root::LocalMachine, oem + "\\Options", "IntegrationTime")), "333");
  EXPECT_EQ(registry::ValueText(*reg.Get(Root::LocalMachine, product + "\\Options", "IntegrationTime")), "111");
}

// Company and HostApp from the INI build the host and plugin keys, but the Company field itself is
// expected to end at its default.
TEST(Settings, CompanyRuleAppliesAfterTheKeysAreBuilt) {
  FakeRegistry reg;
  FakeEnvironment env;
  env.Ini["Settings|Company"] = "Velmar data AB";
  env.Ini["Settings|HostApp"] = "Vel 3";
  reg.Set(Root::CurrentUser, "SOFTWARE\\Velmar data AB\\Vel 3\\Preferrences", "Language", "German");
  const auto s = Load(reg, env);
  // The language is read per user from the host key built from the INI names.
  EXPECT_EQ(s.Company, "Quendrix AB");
  EXPECT_EQ(s.HostKey, "SOFTWARE\\Velmar data AB\\Vel 3");
  EXPECT_EQ(s.PluginKey, "SOFTWARE\\Velmar data AB\\Plugins\\QRT4400X Plugin");
  EXPECT_EQ(s.Language, "German");
}

// The stored path is trimmed and kept only if FolderExists reports it; otherwise the field is
// empty.
TEST(Settings, CentralFolderKeptOnlyWhenItExists) {
  for (bool exists : {false, true}) {
    FakeRegistry reg;
    FakeEnvironment env;
    reg.Set(Root::LocalMachine, kPluginOptions, "CentralCALFolder", " \\\\srv\\cal ");
    if (exists) env.Folders.insert("\\\\srv\\cal");
    // The folder check is made on the trimmed path.
    EXPECT_EQ(Load(reg, env).CentralCALFolder, exists ? "\\\\srv\\cal" : "") << exists;
  }
}

// A value missing from the per-user Position key is read from the machine-wide
// DefaultUserSettings\Position key.
TEST(Settings, PositionFallsBackToTheMachineDefaults) {
  FakeRegistry reg;
  FakeEnvironment env;
  reg.Set(Root::LocalMachine, "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin\\DefaultUserSettings\\Position", "Left",
          "1200");
  reg.Set(Root::CurrentUser, "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin\\Position", "Top", "800");
  const auto s = Load(reg, env);
  EXPECT_EQ(s.Left, 1200);
  EXPECT_EQ(s.Top, 800);
}

// Saving a loaded record writes options under the machine key and the window position under the
// user key.
TEST(Settings, SaveWritesEveryPersistentFieldAndKeepsGoingAfterFailures) {
  FakeRegistry reg;
  FakeEnvironment env;
  auto s = Load(reg, env);
  s.BitDepth = 16;
  s.Enhance = false;
  s.DebugLog = true;
  s.Left = 15;
  // No refused names means every write succeeded.
  EXPECT_TRUE(SaveSettingsTo(s, reg).empty());
  const auto text = [&](Root root, const std::string& path, const char* name) {
    const auto* v = reg.Get(root, path, name);
    return v ? registry::ValueText(*v) : std::string("<absent>");
  };
  EXPECT_EQ(text(Root::LocalMachine, kPluginOptions, "BitDepth"), "16");
  EXPECT_EQ(text(Root::LocalMachine, kPluginOptions, "Enhance"), "0");
  EXPECT_EQ(text(Root::LocalMachine, kPluginOptions, "DebugLog"), "1");
  EXPECT_EQ(text(Root::LocalMachine, kPluginOptions, "AutoStart"), "0");
  EXPECT_EQ(text(Root::LocalMachine, kPluginOptions, "IncidentThreshold"), "440");
  EXPECT_EQ(text(Root::CurrentUser, "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin\\Position", "Left"), "15");
  // Trim values are not among the fields that are saved.
  EXPECT_EQ(text(Root::LocalMachine, kPluginOptions, "TrimTop"), "<absent>");

  // With every write failing, each of the twelve values is still tried, in order, and each is
  // named as refused.
  FakeRegistry failing;
  // Makes every value write fail while the fake still records each attempted name.
  failing.FailValues = true;
  const auto refused = SaveSettingsTo(s, failing);
  const std::vector<std::string> expected = {"AutoStart", "Verbose",           "Visible",      "Left",
                                             "Top",       "BitDepth",          "Enhance",      "CornerColor",
                                             "DebugLog",  "IncidentThreshold", "EndThreshold", "IntegrationTime"};
  // The expected list fixes the write order as well as the set of names.
  EXPECT_EQ(failing.WriteAttempts, expected);
  ASSERT_EQ(refused.size(), expected.size());
  EXPECT_EQ(refused[0], "Options\\AutoStart");
  EXPECT_EQ(refused[3], "Position\\Left");
  EXPECT_EQ(refused[11], "Options\\IntegrationTime");

  // A standard user: the machine-wide options are refused and named, the window position (per
  // user) is written.
  FakeRegistry standardUser;
  // Refuses every write under the machine root while allowing per-user writes.
  standardUser.RefusedRoot = Root::LocalMachine;
  const auto userRefused = SaveSettingsTo(s, standardUser);
  // Ten of the twelve values are machine-wide options; Left and Top under the user root still
  // succeed.
  EXPECT_EQ(userRefused.size(), 10u);
  EXPECT_EQ(std::count_if(userRefused.begin(), userRefused.end(),
                          [](const std::string& name) { return name.rfind("Options\\", 0) == 0; }),
            10);
  EXPECT_NE(standardUser.Get(Root::CurrentUser, "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin\\Position", "Left"),
            nullptr);
}

}  // namespace
}  // namespace qx::config
