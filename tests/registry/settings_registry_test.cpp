/*
 * Exercises the settings accessor against FakeRegistry: the per-user read that falls back to the
 * machine's DefaultUserSettings value and copies it into the user's key, "null" read as empty,
 * per-reader buffer limits and accepted value types, section path handling, and write statuses and
 * their names. Each test builds its own FakeRegistry, so failure flags and query counts start
 * fresh.
 */
#include "common/registry/settings_registry.h"

#include <gtest/gtest.h>

#include "tests/registry/fake_registry.h"

namespace qx::registry {
namespace {

const char kBase[] = "SOFTWARE\\Quendrix AB\\Quendrix 3";

TEST(SettingsRegistry, DefaultIsCopiedIntoTheUsersKeyOnFirstRead) {
  FakeRegistry reg;
  reg.Set(Root::LocalMachine, std::string(kBase) + "\\DefaultUserSettings\\Preferrences", "Language", "Svenska");
  SettingsRegistry acc(reg, kConnReader, kBase);

  EXPECT_EQ(acc.ReadRegistrySetting("Preferrences", "Language"), "Svenska");
  // The copy lands under HKCU in the same section, without the DefaultUserSettings part.
  const RawValue* copied = reg.Get(Root::CurrentUser, std::string(kBase) + "\\Preferrences", "Language");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(ValueText(*copied), "Svenska");

  // The user's own value wins from now on, even when the default changes.
  reg.Set(Root::LocalMachine, std::string(kBase) + "\\DefaultUserSettings\\Preferrences", "Language", "Deutsch");
  // The second read finds the user's copy and stops there, so the changed default is never seen.
  EXPECT_EQ(acc.ReadRegistrySetting("Preferrences", "Language"), "Svenska");
}

TEST(SettingsRegistry, FailedCopyStillReturnsTheDefault) {
  FakeRegistry reg;
  reg.Set(Root::LocalMachine, std::string(kBase) + "\\DefaultUserSettings", "Flag", "7");
  // FailKeys makes the copy into the user's key fail; the read still returns the default it found.
  reg.FailKeys = true;
  SettingsRegistry acc(reg, kConnReader, kBase);
  EXPECT_EQ(acc.ReadRegistrySetting("", "Flag"), "7");
  EXPECT_EQ(reg.Get(Root::CurrentUser, kBase, "Flag"), nullptr);
}

TEST(SettingsRegistry, NullInAnyCaseReadsEmpty) {
  // A fresh registry per spelling; the per-user and the machine read must both give empty.
  for (const char* text : {"null", "NULL", "Null", "nUlL"}) {
    FakeRegistry reg;
    reg.Set(Root::CurrentUser, std::string(kBase) + "\\S", "K", text);
    reg.Set(Root::LocalMachine, std::string(kBase) + "\\S", "K", text);
    SettingsRegistry acc(reg, kPluginReader, kBase);
    EXPECT_EQ(acc.ReadRegistrySetting("S", "K"), "") << text;
    EXPECT_EQ(acc.ReadRegistrySetting("S", "K", false), "") << text;
  }
  FakeRegistry reg;
  reg.Set(Root::CurrentUser, std::string(kBase) + "\\S", "K", "nullx");
  // Only the whole text counts; a longer text starting with "null" comes back unchanged.
  EXPECT_EQ(SettingsRegistry(reg, kPluginReader, kBase).ReadRegistrySetting("S", "K"), "nullx");
}

// Each variant's buffer, given as the longest text (without its terminator) that still fits.
TEST(SettingsRegistry, BufferLimitsPerVariant) {
  struct Case {
    const char* name;
    ReaderVariant variant;
    bool perUser;
    std::size_t length;
    bool fits;
  } cases[] = {
      {"plugin user 1023", kPluginReader, true, 1023, true},
      {"plugin user 1024", kPluginReader, true, 1024, false},
      {"plugin user 1100", kPluginReader, true, 1100, false},
      {"plugin machine 1100", kPluginReader, false, 1100, false},
      {"conn user 99", kConnReader, true, 99, true},
      {"conn user 100", kConnReader, true, 100, false},
      {"conn user 120", kConnReader, true, 120, false},
      {"conn machine 120", kConnReader, false, 120, false},
      {"link user 120", kLinkReader, true, 120, false},
      {"link machine 300", kLinkReader, false, 300, true},
      {"link machine 70000", kLinkReader, false, 70000, true},
  };
  for (const Case& c : cases) {
    FakeRegistry reg;
    const std::string text(c.length, 'x');
    reg.Set(c.perUser ? Root::CurrentUser : Root::LocalMachine, std::string(kBase) + "\\S", "K", text);
    SettingsRegistry acc(reg, c.variant, kBase);
    // The cases fix the limits: plug-in per-user reads take 1023 characters but not 1024,
    // connection per-user reads 99 but not 100, machine reads of both refuse over-long values,
    // link per-user reads refuse 120 and link machine reads take any length.
    EXPECT_EQ(acc.ReadRegistrySetting("S", "K", c.perUser), c.fits ? text : "") << c.name;
  }
}

TEST(SettingsRegistry, TooLongDefaultIsNotCopied) {
  FakeRegistry reg;
  reg.Set(Root::LocalMachine, std::string(kBase) + "\\DefaultUserSettings\\S", "K", std::string(120, 'd'));
  SettingsRegistry acc(reg, kConnReader, kBase);
  // 120 characters exceed the connection reader's 99, so the default reads as absent and nothing
  // is copied.
  EXPECT_EQ(acc.ReadRegistrySetting("S", "K"), "");
  EXPECT_EQ(reg.Get(Root::CurrentUser, std::string(kBase) + "\\S", "K"), nullptr);
}

TEST(SettingsRegistry, AcceptedValueTypes) {
  // The list ends in two zeros; the link machine read keeps one as a separator and drops the final
  // terminator.
  const std::string multi("one\0two\0\0", 9);
  struct Case {
    const char* name;
    ReaderVariant variant;
    bool perUser;
    ValueType type;
    std::string stored;
    std::string expected;
  } cases[] = {
      {"link machine multi keeps separators", kLinkReader, false, ValueType::MultiString, multi,
       std::string("one\0two\0", 8)},
      {"link user multi refused", kLinkReader, true, ValueType::MultiString, multi, ""},
      {"conn machine multi refused", kConnReader, false, ValueType::MultiString, multi, ""},
      {"plugin machine binary refused", kPluginReader, false, ValueType::Other, "12", ""},
      {"conn user dword refused", kConnReader, true, ValueType::Other, std::string("\1\0\0\0", 4), ""},
  };
  for (const Case& c : cases) {
    FakeRegistry reg;
    reg.Set(c.perUser ? Root::CurrentUser : Root::LocalMachine, std::string(kBase) + "\\S", "K", c.stored, c.type);
    SettingsRegistry acc(reg, c.variant, kBase);
    // Only the link reader's machine read accepts multi-strings; binary and DWORD data are
    // refused.
    EXPECT_EQ(acc.ReadRegistrySetting("S", "K", c.perUser), c.expected) << c.name;
  }
}

TEST(SettingsRegistry, StringTextEndsAtItsFirstZero) {
  RawValue v{ValueType::String, std::string("ab\0cd\0", 6)};
  EXPECT_EQ(ValueText(v), "ab");
  RawValue unterminated{ValueType::String, "abc"};
  EXPECT_EQ(ValueText(unterminated), "abc");
  RawValue emptyMulti{ValueType::MultiString, ""};
  EXPECT_EQ(ValueText(emptyMulti), "");
}

TEST(SettingsRegistry, SectionSlashesAndFullPath) {
  FakeRegistry reg;
  reg.Set(Root::LocalMachine, std::string(kBase) + "\\Log", "DBServerName", "srv");
  reg.Set(Root::LocalMachine, "Software\\Other\\Key", "V", "abs");
  reg.Set(Root::LocalMachine, kBase, "Direct", "d");
  SettingsRegistry acc(reg, kConnReader, kBase);
  // Leading and trailing backslashes are stripped before the section is joined to the base.
  EXPECT_EQ(acc.ReadRegistrySetting("\\Log\\", "DBServerName", false), "srv");
  // The fourth argument takes the section as a full path from the root instead of below the base.
  EXPECT_EQ(acc.ReadRegistrySetting("\\Software\\Other\\Key\\", "V", false, true), "abs");
  EXPECT_EQ(acc.ReadRegistrySetting("", "Direct", false), "d");
  EXPECT_EQ(acc.ReadRegistrySetting("Log", "", false), "");
  // Four reads but three queries: an empty value name returns empty without asking the backend.
  EXPECT_EQ(reg.Queries, 3);
  // Runs of backslashes collapse to one; the outer ones stay.
  EXPECT_EQ(NormaliseSection("\\\\a\\\\"), "\\a\\");
}

TEST(SettingsRegistry, WriteStatuses) {
  FakeRegistry reg;
  SettingsRegistry acc(reg, kConnReader, kBase);
  EXPECT_EQ(acc.WriteRegistrySetting("", "", "v"), kNothingToDo);
  // An empty name with false creates the machine key only and still counts as written.
  EXPECT_EQ(acc.WriteRegistrySetting("\\New\\", "", "", false), kWritten);
  EXPECT_TRUE(reg.HasKey(Root::LocalMachine, std::string(kBase) + "\\New"));
  EXPECT_EQ(acc.WriteRegistrySetting("Opt", "K", "1"), kWritten);
  ASSERT_NE(reg.Get(Root::CurrentUser, std::string(kBase) + "\\Opt", "K"), nullptr);
  EXPECT_EQ(acc.WriteRegistrySetting("Software\\X", "K", "", false, true), kWritten);
  ASSERT_NE(reg.Get(Root::LocalMachine, "Software\\X", "K"), nullptr);
  EXPECT_EQ(ValueText(*reg.Get(Root::LocalMachine, "Software\\X", "K")), "");
  reg.FailValues = true;
  EXPECT_EQ(acc.WriteRegistrySetting("Opt", "K", "1"), kValueNotWritten);
  reg.FailKeys = true;
  // With both flags set the key failure is reported, since CreateAndWrite checks keys first.
  EXPECT_EQ(acc.WriteRegistrySetting("Opt", "K", "1"), kKeyNotCreated);
}

TEST(SettingsRegistry, WriteResultsHaveNames) {
  EXPECT_STREQ(WriteResultName(WriteResult::Written), "Written");
  EXPECT_STREQ(WriteResultName(WriteResult::KeyFailed), "KeyFailed");
  EXPECT_STREQ(WriteResultName(WriteResult::ValueFailed), "ValueFailed");
  EXPECT_STREQ(WriteResultName(static_cast<WriteResult>(7)), "Unknown");
  const struct {
    std::int32_t status;
    const char* name;
  } cases[] = {{kWritten, "Written"},
               {kNothingToDo, "NothingToDo"},
               {kKeyNotCreated, "KeyNotCreated"},
               {kValueNotWritten, "ValueNotWritten"},
               {-1, "Unknown"}};
  for (const auto& c : cases) EXPECT_STREQ(WriteStatusName(c.status), c.name) << c.status;
}

}  // namespace
}  // namespace qx::registry
