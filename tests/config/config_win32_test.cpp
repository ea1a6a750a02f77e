// Settings against the real registry and plugins.ini, the debug log file, language files and
// the window translator, and the sensor list over the simulated sensor library.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "outside/sensor/sensor_component.h"
#include "plugin/config/debug_log.h"
#include "plugin/config/debug_log_format.h"
#include "plugin/config/frmAbout.h"
#include "plugin/config/language_win32.h"
#include "plugin/config/sensor_list_win32.h"
#include "plugin/config/settings_win32.h"
#include "plugin/config/ui_context.h"
#include "tests/config/win_helpers.h"

namespace qx::config {
namespace {

using namespace testing;

// The tests write all their registry values under this company, and plugins.ini names it, so the
// settings code reads these values and DeleteCompany can remove them all in one step.
const char kCompany[] = "QxCfgTest AB";
// Options values live here under HKLM and Position values under HKCU, as the save checks show.
const std::string kPluginKey = std::string("SOFTWARE\\") + kCompany + "\\Plugins\\QRT4400X Plugin";

// Writes to the 32-bit registry view, the same view GetString reads. The ASSERT_EQ inside this
// void helper ends only the helper on failure, not the calling test.
void SetString(HKEY root, const std::string& key, const char* name, const std::string& value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // The size counts the terminating NUL, which REG_SZ data carries.
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

// Used to store a DWORD where a string is expected, so that readers of strings must treat it as
// absent.
void SetDword(HKEY root, const std::string& key, const char* name, DWORD value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(k);
}

// Returns "<absent>" when the key or value is missing, when the type is not REG_SZ, or when the
// value does not fit the buffer, because RegQueryValueExA then fails with ERROR_MORE_DATA.
std::string GetString(HKEY root, const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &k) != ERROR_SUCCESS) return "<absent>";
  char buf[256] = {};
  // One byte less than the buffer, so the zeroed last byte keeps the text NUL-terminated even if
  // the stored string has no NUL.
  DWORD size = sizeof buf - 1;
  DWORD type = 0;
  const LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(buf) : std::string("<absent>");
}

// Clears the test company from both HKLM and HKCU in the 32-bit view. Failures are ignored because
// the key is usually not there. The tree delete clears the key's contents, and the key delete then
// removes any company key left behind.
void DeleteCompany() {
  const std::string key = std::string("SOFTWARE\\") + kCompany;
  HKEY software = nullptr;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    if (RegOpenKeyExA(root, "SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &software) == ERROR_SUCCESS) {
      RegDeleteTreeA(software, kCompany);
      RegDeleteKeyA(software, kCompany);
      RegCloseKey(software);
    }
  }
}

class RegistrySettings : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteCompany();
    root_ = FreshTempFolder("qx_cfg_settings");
    // LoadSettings is given root_\prog, and these tests expect it to read root_\plugins.ini, one
    // folder above it.
    CreateDirectoryA((root_ + "\\prog").c_str(), nullptr);
    WritePrivateProfileStringA("Settings", "Company", kCompany, (root_ + "\\plugins.ini").c_str());
    WritePrivateProfileStringA("Settings", "HostApp", "Cfg Host", (root_ + "\\plugins.ini").c_str());
    // All-null arguments flush the system's cache of the ini file, so the settings code reads what
    // was just written.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, (root_ + "\\plugins.ini").c_str());
    // COM is set up on this thread for the connection provider from which the host's data folder
    // is taken.
    CoInitialize(nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    DeleteCompany();
    // Resets the global record so that no test sees another test's loaded or saved values.
    PluginSettings() = PluginSettingsRecord{};
  }
  std::string root_;
};

TEST_F(RegistrySettings, HostileValuesGiveDefaultsAndTheSaveWritesBack) {
  const std::string options = kPluginKey + "\\Options";
  // Registry value names are case-insensitive, so "Bitdepth" is the same value the save later
  // writes back as "BitDepth".
  SetString(HKEY_LOCAL_MACHINE, options, "Bitdepth", "16");
  SetDword(HKEY_LOCAL_MACHINE, options, "Enhance", 0);                                  // wrong type: absent
  SetString(HKEY_LOCAL_MACHINE, options, "IncidentThreshold", std::string(1500, '9'));  // too long: absent
  // Only the leading digits count, so "12abc" reads as 12.
  SetString(HKEY_LOCAL_MACHINE, options, "EndThreshold", "12abc");
  // Text that cannot be parsed keeps the default of 3.0.
  SetString(HKEY_LOCAL_MACHINE, options, "TrimTop", "not a number");
  SetString(HKEY_LOCAL_MACHINE, options, "DebugLog", "1");
  // The language comes from the host's preferences under HKCU, in a key built from the Company and
  // HostApp read from plugins.ini.
  SetString(HKEY_CURRENT_USER, std::string("SOFTWARE\\") + kCompany + "\\Cfg Host\\Preferrences", "Language", "German");

  LoadSettings(root_ + "\\prog", "QRT4400X Plugin");
  const PluginSettingsRecord& s = PluginSettings();
  EXPECT_EQ(s.Company, kCompany);
  EXPECT_EQ(s.HostApp, "Cfg Host");
  EXPECT_EQ(s.Language, "German");
  EXPECT_EQ(s.BitDepth, 16);
  // Enhance was stored as a DWORD, so it is ignored and the default true stays.
  EXPECT_TRUE(s.Enhance);
  EXPECT_EQ(s.IncidentThreshold, 440);
  EXPECT_EQ(s.EndThreshold, 12);
  EXPECT_FLOAT_EQ(s.TrimTop, 3.0f);
  EXPECT_TRUE(s.DebugLog);
  EXPECT_FALSE(s.Simulate);
  // Loading must leave the data folder in place on disk.
  ASSERT_FALSE(s.DataFolder.empty());
  const DWORD attributes = GetFileAttributesA(s.DataFolder.c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << s.DataFolder;
  // The data folder lies below the host's common data folder that QXConn reports.
  char longPath[MAX_PATH] = {};
  // Expanding any 8.3 short names first makes the case-insensitive comparison one of full names.
  ASSERT_GT(GetLongPathNameA(s.DataFolder.c_str(), longPath, MAX_PATH), 0u);
  EXPECT_EQ(lstrcmpiA(longPath, (HostCommonApplDataFromConn() + "\\QRT4400X").c_str()), 0) << longPath;

  // SaveSettings writes whatever is in the global record: IntegrationTime goes to the HKLM Options
  // and the window's Left goes to the HKCU Position.
  PluginSettings().IntegrationTime = 650;
  PluginSettings().Left = 300;
  SaveSettings();
  EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, options, "IntegrationTime"), "650");
  EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, options, "BitDepth"), "16");
  // Enhance is written back as the string "1", replacing the DWORD stored earlier.
  EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, options, "Enhance"), "1");
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, kPluginKey + "\\Position", "Left"), "300");
  EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, options, "TrimTop"), "not a number");  // only ever read
}

TEST_F(RegistrySettings, IniWithoutTheSectionGivesTheDefaultNames) {
  const std::string ini = root_ + "\\plugins.ini";
  // Removes the ini that SetUp wrote, so only the "Other" section exists.
  DeleteFileA(ini.c_str());
  WritePrivateProfileStringA("Other", "Company", "Wrong AB", ini.c_str());
  // The wrong section's Company is ignored, and an empty product name still gives the default one.
  LoadSettings(root_ + "\\prog", "");
  EXPECT_EQ(PluginSettings().Company, "Quendrix AB");
  EXPECT_EQ(PluginSettings().HostApp, "Quendrix 3");
  EXPECT_EQ(PluginSettings().ProductName, "QRT4400X Plugin");
}

TEST_F(RegistrySettings, ConnectionProviderGivesTheHostDataFolder) {
  const std::string folder = HostCommonApplDataFromConn();
  // Depends on the provider being registered before the test runs.
  ASSERT_FALSE(folder.empty()) << "QXConn.Conn is registered by the conn_register fixture";
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << folder;
}

TEST_F(RegistrySettings, GetKeyValueReadsStringsOnly) {
  const std::string key = std::string("SOFTWARE\\") + kCompany + "\\Keys";
  SetString(HKEY_CURRENT_USER, key, "Text", "C:\\Tools\\msinfo32.exe");
  SetDword(HKEY_CURRENT_USER, key, "Number", 7);
  std::string value = "stale";
  // GetKeyValue returns true only for a REG_SZ value.
  EXPECT_TRUE(GetKeyValue(HKEY_CURRENT_USER, key, "Text", value));
  EXPECT_EQ(value, "C:\\Tools\\msinfo32.exe");
  // On false it clears the output, so "stale" becomes empty, whether the value has the wrong type
  // or the key is missing.
  EXPECT_FALSE(GetKeyValue(HKEY_CURRENT_USER, key, "Number", value));
  EXPECT_EQ(value, "");
  value = "stale";
  EXPECT_FALSE(GetKeyValue(HKEY_CURRENT_USER, key + "\\Missing", "Text", value));
  EXPECT_EQ(value, "");
}

// A window with a status box, as the main window has, for the log.
class LogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = CreateWindowExA(0, "STATIC", "log test", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
    box_ = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_MULTILINE, 0, 0, 300, 200, top_, nullptr, nullptr, nullptr);
    // A limit of 0 gives the edit control its largest limit, so only the log's own limit ever cuts
    // the box.
    SendMessageA(box_, EM_SETLIMITTEXT, 0, 0);
    service_ = dialog::CreateDialogService(GetModuleHandleA(nullptr));
    folder_ = FreshTempFolder("qx_cfg_log");
    PluginSettings() = PluginSettingsRecord{};
    // The monthly log file is placed in this folder once DebugLog is switched on.
    PluginSettings().DataFolder = folder_;
    PluginSettings().ModelName = "QRT4400X";
    // The version given here appears as "1.0.54" in the file's session header.
    TheLog().Attach(box_, service_.get(), {1, 0, 54});
  }
  void TearDown() override {
    // The file is closed and the log detached before the service and the window go, so the global
    // log keeps no handle to them.
    TheLog().Close();
    TheLog().Attach(nullptr, nullptr, {});
    service_.reset();
    DestroyWindow(top_);
    PluginSettings() = PluginSettingsRecord{};
  }
  static std::string WholeText(HWND box) {
    // One extra character leaves room for the NUL that GetWindowTextA writes; the resize then
    // keeps only the characters it returned.
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(box)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(box, text.data(), static_cast<int>(text.size()))));
    return text;
  }
  std::string Box() const { return WholeText(box_); }
  std::string LogPath() const {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Same monthly name the log chooses from the current local date.
    return DebugLogPath(folder_, "QRT4400X", now.wYear, now.wMonth);
  }
  HWND top_ = nullptr;
  HWND box_ = nullptr;
  std::unique_ptr<dialog::DialogService> service_;
  std::string folder_;
};

TEST_F(LogWindow, LogOffWritesNothingToDisk) {
  // DebugLog is off by default, so lines go only to the box, newest first, each ending in CRLF.
  LogStatus("Setup");
  LogStatus("No devices found");
  EXPECT_EQ(Box(), "No devices found\r\nSetup\r\n");
  WIN32_FIND_DATAA fd;
  // No .TXT file may appear in the data folder.
  HANDLE find = FindFirstFileA((folder_ + "\\*.TXT").c_str(), &fd);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE);
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

TEST_F(LogWindow, FirstLineOpensTheMonthlyFileWithAHeaderAndAnnouncesIt) {
  PluginSettings().DebugLog = true;
  // The string is 11 bytes with an embedded NUL; the box shows it without the NUL.
  const std::string withNul("No\0 devices", 11);
  LogStatus(withNul);
  EXPECT_EQ(TheLog().Path(), LogPath());
  // The "Log to file" announcement is logged before the first line, so it sits below that line in
  // the box.
  EXPECT_EQ(Box(), "No devices\r\nLog to file: " + LogPath() + "\r\n");
  // The announcement also opens a timed message titled with the product name.
  EXPECT_NE(FindWindowA(dialog::kTimedMessageClass, "QRT4400X Plugin"), nullptr);

  const std::string file = ReadFile(LogPath());
  const std::string header = "QRT4400X Plugin 1.0.54 Debug log session ";
  // rfind at position 0 succeeds only if the file starts with the header.
  ASSERT_EQ(file.rfind(header, 0), 0u) << file;
  const std::size_t firstEnd = file.find("\r\n");
  ASSERT_NE(firstEnd, std::string::npos);
  const std::string line = file.substr(firstEnd + 2);
  EXPECT_EQ(line.substr(line.size() - withNul.size() - 2), withNul + "\r\n");  // unchanged in the file
  // Each message line carries a date and time followed by ": ".
  EXPECT_NE(line.find(": "), std::string::npos);

  // A second run of the same month appends a second session.
  TheLog().Close();
  // Logging after Close reopens the same monthly file and appends to it.
  LogStatus("again");
  const std::string twice = ReadFile(LogPath());
  // Searching from just past the first header must find a second header.
  EXPECT_NE(twice.find(header, header.size()), std::string::npos);
  EXPECT_EQ(twice.substr(twice.size() - 7), "again\r\n");
}

// The box takes each line at the top and loses its oldest lines at the bottom, ending exactly as
// a box rewritten whole would; a box changed behind the log's back and a text longer than the
// whole box are taken as they come.
// In a box like the main window's (it scrolls; the fixture's does not, and is set whole), each
// line goes in at the top and the oldest lines go at the bottom.
TEST_F(LogWindow, AFullBoxLosesItsOldestLinesAtTheBottom) {
  HWND scrolling = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                   0, 0, 300, 200, top_, nullptr, nullptr, nullptr);
  SendMessageA(scrolling, EM_SETLIMITTEXT, 0, 0);
  TheLog().Attach(scrolling, service_.get(), {1, 0, 54});
  std::string expected;
  // 1500 lines of up to about 45 characters go well past kStatusBoxLimit, so the oldest lines must
  // be dropped; StatusBoxText gives the whole-box result the box must match.
  for (int i = 0; i < 1500; ++i) {
    const std::string text = "Line " + std::to_string(i) + " " + std::string(i % 37, 'x');
    LogStatus(text);
    expected = StatusBoxText(text, expected);
  }
  // Guards that the box really reached its limit, so the trimming was exercised.
  ASSERT_GT(expected.size(), kStatusBoxLimit - 60);
  // Compared with EXPECT_TRUE so that a failure prints only the two sizes, not the whole text.
  EXPECT_TRUE(WholeText(scrolling) == expected)
      << WholeText(scrolling).size() << " characters, not " << expected.size();

  // Text set behind the log's back: the next line is put on top of it, not on top of what the log
  // last wrote.
  SetWindowTextA(scrolling, "set elsewhere\r\n");
  LogStatus("after");
  EXPECT_EQ(WholeText(scrolling), "after\r\nset elsewhere\r\n");

  LogStatus(std::string(kStatusBoxLimit + 100, 'z'));
  // A text longer than the whole box is cut to exactly kStatusBoxLimit characters.
  EXPECT_TRUE(WholeText(scrolling) == std::string(kStatusBoxLimit, 'z'));
  LogStatus("next");  // the cut line is no whole line within the limit
  // The cut text is dropped whole, leaving only the new line.
  EXPECT_EQ(WholeText(scrolling), "next\r\n");
}

// Counts the changes of a box's text that pass it (a replaced selection with text, a text set).
LRESULT CALLBACK CountChanges(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR count) {
  // An EM_REPLACESEL with empty text does not count. The counter is the int whose address was
  // passed as the subclass reference data.
  if ((msg == EM_REPLACESEL && lp && *reinterpret_cast<const wchar_t*>(lp)) || msg == WM_SETTEXT)
    ++*reinterpret_cast<int*>(count);
  return DefSubclassProc(w, msg, wp, lp);
}

// Logging does no work in the box: the lines go in on their own once the thread is free, a
// burst of them in one change, newest first.
TEST_F(LogWindow, TheBoxTakesABurstOfLinesInOneChangeOnceTheThreadIsFree) {
  HWND scrolling = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                   0, 0, 300, 200, top_, nullptr, nullptr, nullptr);
  SendMessageA(scrolling, EM_SETLIMITTEXT, 0, 0);
  TheLog().Attach(scrolling, service_.get(), {1, 0, 54});
  int changes = 0;
  ASSERT_TRUE(SetWindowSubclass(scrolling, &CountChanges, 1, reinterpret_cast<DWORD_PTR>(&changes)));
  LogStatus("one");
  LogStatus("two");
  LogStatus("three");
  // Logging only queues the lines; nothing reaches the box until the message loop runs.
  EXPECT_EQ(changes, 0);
  // PumpUntil dispatches messages until the first change arrives.
  EXPECT_TRUE(PumpUntil([&] { return changes > 0; }));
  // All three queued lines arrive in a single change.
  EXPECT_EQ(changes, 1);
  // A paint of the box (on the screen, or printed into a screenshot) shows every line logged
  // before it, without waiting for the thread to be free.
  LogStatus("four");
  HDC dc = CreateCompatibleDC(nullptr);
  // Printing the client area must flush the pending "four" before it paints, which gives the
  // second change.
  SendMessageA(scrolling, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  DeleteDC(dc);
  EXPECT_EQ(changes, 2);
  RemoveWindowSubclass(scrolling, &CountChanges, 1);
  // Newest line first.
  EXPECT_EQ(WholeText(scrolling), "four\r\nthree\r\ntwo\r\none\r\n");
}

// However the lines are grouped before the box takes them, it ends as if each had gone in on
// its own, the oldest cut off at the bottom of a full box.
TEST_F(LogWindow, BurstsOfAnySizeEndAsSingleLinesWould) {
  HWND scrolling = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                   0, 0, 300, 200, top_, nullptr, nullptr, nullptr);
  SendMessageA(scrolling, EM_SETLIMITTEXT, 0, 0);
  TheLog().Attach(scrolling, service_.get(), {1, 0, 54});
  // One round adds 1 + 3 + 17 + 120 + 2 + 400 = 543 lines, so the four rounds add 2172 lines in
  // all.
  const int bursts[] = {1, 3, 17, 120, 2, 400};
  std::string expected;
  int line = 0;
  for (int round = 0; round < 4; ++round)
    for (int size : bursts) {
      for (int i = 0; i < size; ++i, ++line) {
        const std::string text = "Line " + std::to_string(line) + " " + std::string(line % 53, 'x');
        LogStatus(text);
        expected = StatusBoxText(text, expected);
      }
      // Checked after every burst, so every grouping must end the same as line-by-line rewriting.
      ASSERT_TRUE(WholeText(scrolling) == expected) << "after line " << line;
    }
  EXPECT_GT(expected.size(), kStatusBoxLimit - 60);
}

TEST_F(LogWindow, UnwritableFolderIsReportedOnceAndLoggingGoesOn) {
  PluginSettings().DebugLog = true;
  // Two folder levels are missing, so the file cannot be opened.
  PluginSettings().DataFolder = folder_ + "\\missing\\deeper";
  LogStatus("one");
  LogStatus("two");
  const std::string box = Box();
  // The error line is the oldest in the box and appears only once, while later lines are still
  // logged.
  EXPECT_EQ(box.rfind("two\r\none\r\nDebug log file cannot be opened: ", 0), 0u) << box;
  // No path is kept after the open fails.
  EXPECT_TRUE(TheLog().Path().empty());
}

TEST(Languages, HostileFilesGiveTheirMessagesAndTheProgramGoesOn) {
  const std::string folder = FreshTempFolder("qx_cfg_lang");
  std::vector<std::string> messages;
  Languages languages;
  // The files are looked up in an empty folder under the name "Bad".
  languages.Configure(folder, "Bad", "Bad");
  languages.SetMessageFunction([&](const std::string& m) { messages.push_back(m); });

  languages.LoadLanguage("German");
  ASSERT_EQ(messages.size(), 1u);
  // Loading German is expected to look for the English file first and report it as missing.
  EXPECT_EQ(messages[0], "Initlanguage: 53 Bad_English.lan File not found");

  {
    HANDLE f =
        CreateFileA((folder + "\\Bad_English.lan").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A valid line for 6000, then a 50000-character line, a line whose ID is not a number, and
    // finally a line for 7000.
    const std::string content = "6000 OK\r\n" + std::string(50000, 'y') + " long\r\nx12 broken\r\n7000 never\r\n";
    DWORD written = 0;
    WriteFile(f, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(f);
  }
  languages.LoadLanguage("English");
  ASSERT_EQ(messages.size(), 2u);
  // The load reports a type mismatch and stops there, so 6000, read before the bad lines, is kept
  // while 7000 after them is never read.
  EXPECT_EQ(messages[1].rfind("Initlanguage: 13 Type mismatch\r\n", 0), 0u);
  EXPECT_EQ(languages.GetText(6000), "OK");
  EXPECT_EQ(languages.GetText(7000), "");
}

BOOL CALLBACK FindToolTip(HWND w, LPARAM p) {
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  // Keeps the last tooltip window found on the thread; returning TRUE goes on through every
  // window.
  if (lstrcmpiA(cls, TOOLTIPS_CLASSA) == 0) *reinterpret_cast<HWND*>(p) = w;
  return TRUE;
}

TEST(Languages, ShippedFilesAndTheWindowTranslator) {
  Languages& languages = TheLanguages();
  std::vector<std::string> messages;
  // Uses the language files shipped next to the test program.
  languages.Configure(ExeFolder(), "QRT4400X Plugin", "QRT4400X Plugin");
  languages.SetMessageFunction([&](const std::string& m) { messages.push_back(m); });
  languages.LoadLanguage("German");
  // No messages means the shipped files loaded without error.
  EXPECT_TRUE(messages.empty());
  // The shipped help of the language lies next to the program.
  EXPECT_EQ(languages.HelpFile(), ExeFolder() + "\\QRT4400X Plugin_German.chm");

  HWND top = CreateWindowExA(0, "STATIC", "design title", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
  HWND check =
      CreateWindowExA(0, "BUTTON", "design", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 100, 20, top, nullptr, nullptr, nullptr);
  HWND label = CreateWindowExA(0, "STATIC", "design", WS_CHILD, 0, 30, 100, 20, top, nullptr, nullptr, nullptr);
  HWND combo = CreateWindowExA(0, "COMBOBOX", "design", WS_CHILD | CBS_DROPDOWNLIST, 0, 60, 100, 80, top, nullptr,
                               nullptr, nullptr);
  HWND untagged = CreateWindowExA(0, "STATIC", "stays", WS_CHILD, 0, 90, 100, 20, top, nullptr, nullptr, nullptr);
  // A tag is a text ID; TranslateWindow replaces the text of the window and of each tagged child
  // by the text with that ID.
  SetTag(top, 4000);
  SetTag(check, 3022);
  SetTag(label, 9999);
  SetTag(combo, 3007);
  TranslateWindow(top);
  EXPECT_EQ(WindowText(top), "Meldung");
  EXPECT_EQ(WindowText(check), "Debug-Protokoll aktivieren");
  // A tag with no text in the file empties the window's text.
  EXPECT_EQ(WindowText(label), "");  // an ID the file does not have
  EXPECT_EQ(WindowText(untagged), "stays");

  // The check box's tool tip is text 30221.
  HWND tip = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindToolTip, reinterpret_cast<LPARAM>(&tip));
  ASSERT_NE(tip, nullptr);
  char text[512] = {};
  TOOLINFOA ti = {};
  // The smallest TOOLINFO size, which tooltip controls of any version accept.
  ti.cbSize = TTTOOLINFOA_V1_SIZE;
  ti.hwnd = top;
  // The tool is looked up by the check box's handle under the top window.
  ti.uId = reinterpret_cast<UINT_PTR>(check);
  ti.lpszText = text;
  SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
  EXPECT_STREQ(text, "Jeden Schritt in eine monatliche Protokolldatei im Datenordner schreiben");
  DestroyWindow(top);
  // The global languages object must not keep the lambda that captures this test's local vector.
  languages.SetMessageFunction(nullptr);
}

class SimulatedSensors : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ =
        CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    box_ = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_MULTILINE, 0, 0, 300, 200, main_, nullptr, nullptr, nullptr);
    SendMessageA(box_, EM_SETLIMITTEXT, 0, 0);
    PluginSettings() = PluginSettingsRecord{};
    // No dialog service is attached here, so log lines only go to the box.
    TheLog().Attach(box_, nullptr, {1, 0, 0});
    sensor::SensorComponentOptions options;
    options.Simulate = true;
    tenk_ = sensor::CreateSensorComponent(options);
    // Creating the component with Simulate loads the simulation library; only then does this
    // lookup find it.
    HMODULE sim = GetModuleHandleA("TKRUSBSim.dll");
    ASSERT_NE(sim, nullptr);
    using AddSensor = std::int32_t(__stdcall*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
    // The pointer goes through void* to turn the FARPROC into the typed function pointer.
    auto add = reinterpret_cast<AddSensor>(reinterpret_cast<void*>(GetProcAddress(sim, "SIM_AddSensor")));
    ASSERT_NE(add, nullptr);
    add(0x5158, 0x4400, 4002, 1, 0);  // a large one next to the small one the library starts with
  }
  void TearDown() override {
    // The component is released before the log is detached and the main window is destroyed.
    tenk_.reset();
    TheLog().Attach(nullptr, nullptr, {});
    DestroyWindow(main_);
    PluginSettings() = PluginSettingsRecord{};
  }
  HWND main_ = nullptr;
  HWND box_ = nullptr;
  std::unique_ptr<sensor::SensorComponent> tenk_;
};

TEST_F(SimulatedSensors, TwoSensorsWithACalibrationFileFromTheCentralFolder) {
  const std::string data = FreshTempFolder("qx_cfg_data");
  const std::string central = FreshTempFolder("qx_cfg_central");
  // Any file will do as a calibration file; only its presence and its copy are checked.
  ASSERT_TRUE(CopyFileA((ExeFolder() + "\\TKRUSB.dll").c_str(), (central + "\\SN4001.CAL").c_str(), FALSE));
  PluginSettings().DataFolder = data;
  PluginSettings().CentralCALFolder = central;

  cDevices list;
  Win32SensorListHost host(main_);
  // Sensor 4001 has no file in the data folder, so its file is copied from the central folder into
  // the data folder.
  EnumerateSensors(list, *tenk_, PluginSettings(), host);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(std::string("K1"))->Model, "Q44004");
  EXPECT_EQ(list.Item(std::string("K1"))->SerialNo, "4001");
  EXPECT_EQ(list.Item(std::string("K1"))->CALFile, data + "\\SN4001.CAL");
  EXPECT_TRUE(FileExists(data + "\\SN4001.CAL"));
  EXPECT_EQ(list.Item(std::string("K2"))->Model, "Q44005");
  EXPECT_EQ(list.Item(std::string("K2"))->DeviceID, 1);
  EXPECT_EQ(list.Item(std::string("K2"))->CALFile, "");
  // Newest first, so the copy message, logged before sensor 0 was added, is at the bottom.
  EXPECT_EQ(WindowText(box_),
            "Added device: 1 Q44005 4002, CAL: NO\r\nAdded device: 0 Q44004 4001, CAL: YES\r\n"
            "Copied calibration file from central folder.\r\n");
}

TEST_F(SimulatedSensors, CalibrationFileThatCannotBeCopiedLeavesTheSensorWithout) {
  const std::string central = FreshTempFolder("qx_cfg_central2");
  ASSERT_TRUE(CopyFileA((ExeFolder() + "\\TKRUSB.dll").c_str(), (central + "\\SN4001.CAL").c_str(), FALSE));
  // The target folder does not exist, so the copy into it fails.
  PluginSettings().DataFolder = central + "\\no such folder";
  PluginSettings().CentralCALFolder = central;
  cDevices list;
  Win32SensorListHost host(main_);
  EnumerateSensors(list, *tenk_, PluginSettings(), host);
  ASSERT_EQ(list.Count(), 2);
  // Item(1) is the first sensor by 1-based position, the one whose file could not be copied.
  EXPECT_EQ(list.Item(1)->CALFile, "");
  EXPECT_NE(WindowText(box_).find("Could not copy calibration file "), std::string::npos);
}

TEST_F(SimulatedSensors, NothingHappensWithoutTheMainWindow) {
  cDevices list;
  // With no main window, EnumerateSensors adds nothing and logs nothing.
  Win32SensorListHost host(nullptr);
  EnumerateSensors(list, *tenk_, PluginSettings(), host);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(WindowText(box_), "");
}

}  // namespace
}  // namespace qx::config
