// The accessors against the real registry and real INI files.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/registry/win32_registry.h"
#include "common/win/handles.h"

namespace qx::registry {
namespace {

const char kTestRoot[] = "SOFTWARE\\QxRegistryTest";
// Every test key lies under the tree DeleteTestKeys removes before and after each test.
const char kBase[] = "SOFTWARE\\QxRegistryTest\\Host 3";

void DeleteTestKeys() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    win::UniqueKey software;
    // The 32-bit view matches the one every helper here opens; failures to open or delete are
    // ignored, as the tree may not exist.
    if (RegOpenKeyExA(root, "SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, software.Put()) == ERROR_SUCCESS) {
      RegDeleteTreeA(software.Get(), "QxRegistryTest");
    }
  }
}

void SetRaw(HKEY root, const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
  win::UniqueKey key;
  // ASSERT_ macros return from the enclosing function, which is why these helpers return void.
  ASSERT_EQ(
      RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, key.Put(), nullptr),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
}

void SetText(HKEY root, const std::string& path, const char* name, const std::string& text) {
  // The size includes the terminating zero.
  SetRaw(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

std::string ReadRawText(HKEY root, const std::string& path, const char* name) {
  win::UniqueKey key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, key.Put()) != ERROR_SUCCESS) {
    return "<no key>";
  }
  char buf[512] = {};
  // One byte less than the buffer is offered, so buf keeps a final zero and std::string(buf) stops
  // even for data stored without a terminator.
  DWORD size = sizeof buf - 1, type = 0;
  if (RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS) {
    return "<no value>";
  }
  // The sentinels tell a missing key, a missing value and a non-string value apart from an empty
  // string.
  return type == REG_SZ ? std::string(buf) : "<not a string>";
}

class RegistryWin32 : public ::testing::Test {
 protected:
  void SetUp() override { DeleteTestKeys(); }
  void TearDown() override { DeleteTestKeys(); }
};

TEST_F(RegistryWin32, DefaultUserSettingsAreCopiedToTheUser) {
  // The default exists only under HKLM; the read must return it and also leave a copy under the
  // user's key.
  SetText(HKEY_LOCAL_MACHINE, std::string(kBase) + "\\DefaultUserSettings\\Preferrences", "Language", "Svenska");
  SettingsRegistry acc(SystemRegistry(), kConnReader, kBase);
  EXPECT_EQ(acc.ReadRegistrySetting("Preferrences", "Language"), "Svenska");
  EXPECT_EQ(ReadRawText(HKEY_CURRENT_USER, std::string(kBase) + "\\Preferrences", "Language"), "Svenska");
}

TEST_F(RegistryWin32, HostileValuesReadAsAbsent) {
  const std::string section = std::string(kBase) + "\\S";
  SetText(HKEY_LOCAL_MACHINE, section, "Long", std::string(120, 'x'));
  SetText(HKEY_LOCAL_MACHINE, section, "Fits", std::string(99, 'y'));
  DWORD number = 12;
  SetRaw(HKEY_LOCAL_MACHINE, section, "Number", REG_DWORD, &number, sizeof number);
  SetRaw(HKEY_LOCAL_MACHINE, section, "Unterminated", REG_SZ, "abc", 3);
  SettingsRegistry acc(SystemRegistry(), kConnReader, kBase);
  // The connection reader refuses 120 characters but takes 99, refuses a DWORD, reads unterminated
  // data whole, and gives empty for a missing value or section.
  EXPECT_EQ(acc.ReadRegistrySetting("S", "Long", false), "");
  EXPECT_EQ(acc.ReadRegistrySetting("S", "Fits", false), std::string(99, 'y'));
  EXPECT_EQ(acc.ReadRegistrySetting("S", "Number", false), "");
  EXPECT_EQ(acc.ReadRegistrySetting("S", "Unterminated", false), "abc");
  EXPECT_EQ(acc.ReadRegistrySetting("S", "Missing", false), "");
  EXPECT_EQ(acc.ReadRegistrySetting("NoSuchSection", "Long", false), "");

  SettingsRegistry plugin(SystemRegistry(), kPluginReader, kBase);
  SetText(HKEY_CURRENT_USER, section, "Huge", std::string(1100, 'h'));
  EXPECT_EQ(plugin.ReadRegistrySetting("S", "Huge"), "");
}

TEST_F(RegistryWin32, LinkMachineReadTakesAnyLengthAndMultiStrings) {
  const std::string section = std::string(kBase) + "\\S";
  SetText(HKEY_LOCAL_MACHINE, section, "Long", std::string(300, 'z'));
  // sizeof multi is 14: two strings, their zeros and the array's own zero; the read keeps the
  // separators but drops the final zero, giving 13.
  const char multi[] = "first\0second\0";  // and the array's own final zero
  SetRaw(HKEY_LOCAL_MACHINE, section, "Multi", REG_MULTI_SZ, multi, sizeof multi);
  SettingsRegistry link(SystemRegistry(), kLinkReader, kBase);
  EXPECT_EQ(link.ReadRegistrySetting("S", "Long", false), std::string(300, 'z'));
  EXPECT_EQ(link.ReadRegistrySetting("S", "Multi", false), std::string("first\0second\0", 13));
  // A per-user read finds nothing: the value sits only in the machine key, not under
  // DefaultUserSettings.
  EXPECT_EQ(link.ReadRegistrySetting("S", "Long", true), "");
}

TEST_F(RegistryWin32, WritesCreateKeysAndValues) {
  SettingsRegistry acc(SystemRegistry(), kConnReader, kBase);
  // An empty value name with false creates only the machine key; no value appears in it.
  EXPECT_EQ(acc.WriteRegistrySetting("\\Made\\", "", "", false), kWritten);
  EXPECT_EQ(ReadRawText(HKEY_LOCAL_MACHINE, std::string(kBase) + "\\Made", "x"), "<no value>");
  // Without the fourth argument the write goes to the user's key under HKCU.
  EXPECT_EQ(acc.WriteRegistrySetting("DB", "DBServerName", "srv"), kWritten);
  EXPECT_EQ(ReadRawText(HKEY_CURRENT_USER, std::string(kBase) + "\\DB", "DBServerName"), "srv");
  EXPECT_EQ(acc.WriteRegistrySetting("DB", "Empty", "", false), kWritten);
  EXPECT_EQ(ReadRawText(HKEY_LOCAL_MACHINE, std::string(kBase) + "\\DB", "Empty"), "");
  EXPECT_EQ(acc.ReadRegistrySetting("DB", "DBServerName"), "srv");
  EXPECT_EQ(acc.WriteRegistrySetting("", "", "x"), kNothingToDo);
}

class IniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[MAX_PATH] = {};
    // The temporary path ends in a backslash, so the file name is appended directly; a file left
    // from an earlier run is removed.
    GetTempPathA(MAX_PATH, dir);
    path_ = std::string(dir) + "qx_registry_test.ini";
    DeleteFileA(path_.c_str());
  }
  void TearDown() override { DeleteFileA(path_.c_str()); }
  // Binary mode keeps the \r\n line ends exactly as written.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string path_;
};

TEST_F(IniFile, ReadsValuesAndNeverCreatesTheFile) {
  EXPECT_EQ(ReadIniValue("Settings", "Company", path_), "");
  EXPECT_EQ(GetFileAttributesA(path_.c_str()), INVALID_FILE_ATTRIBUTES);

  Write("[Settings]\r\nCompany=Quendrix AB\r\nHostApp = Quendrix 3 \r\nLong=" + std::string(2000, 'L') + "\r\n");
  EXPECT_EQ(ReadIniValue("Settings", "Company", path_), "Quendrix AB");
  // Section and key match without regard to case, and spaces around the value are trimmed.
  EXPECT_EQ(ReadIniValue("settings", "hostapp", path_), "Quendrix 3");
  EXPECT_EQ(ReadIniValue("Settings", "Missing", path_), "");
  EXPECT_EQ(ReadIniValue("Other", "Company", path_), "");
  // An over-long value is cut, not refused: 2000 characters come back as 1023.
  EXPECT_EQ(ReadIniValue("Settings", "Long", path_).size(), 1023u);
}

TEST_F(IniFile, MalformedFileGivesEmpty) {
  // The explicit length is needed because the text starts with a zero byte, which would end a
  // plain C string at once.
  Write(std::string("\x00\xff garbage [Settings\r\nCompany\r\n=x\r\n", 30));
  EXPECT_EQ(ReadIniValue("Settings", "Company", path_), "");
}

}  // namespace
}  // namespace qx::registry
