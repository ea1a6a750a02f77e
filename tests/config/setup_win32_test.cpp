// The setup dialog and the setup session under the window system, driven as a user would: a
// second thread finds the modal windows, changes controls, presses buttons and keys, and reads
// the message boxes, while the test thread runs the session. The settings and the registry are
// checked afterwards. Screenshots of every dialog, in English and German, go to test-artifacts.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <thread>

#include "common/registry/win32_registry.h"
#include "outside/enhance/QXEnhanc.h"
#include "outside/enhance/settings_dialog.h"
#include "outside/value_input/value_input_dialog.h"
#include "plugin/config/frmAbout.h"
#include "plugin/config/language_win32.h"
#include "plugin/config/settings_win32.h"
#include "plugin/config/setup_session.h"
#include "plugin/config/setup_texts.h"
#include "plugin/config/ui_context.h"
#include "plugin/protocol/mdlTrace.h"
#include "tests/config/win_helpers.h"

namespace qx::config {
namespace {

using namespace testing;

// A private registry root, deleted before and after each test, so every test starts with no stored
// options.
const char kTestRoot[] = "SOFTWARE\\QxSetupTest";
const std::string kPluginKey = std::string(kTestRoot) + "\\Plugins\\QRT4400X Plugin";
const std::string kProduct = "QRT4400X Plugin";

// The caption the setup dialog shows in each language; Run waits for a window with this exact
// title.
std::string Title(const std::string& language) {
  return (language == "German" ? "Einstellungen " : "Setup ") + kProduct;
}

// A stored machine value of the plug-in's Options section; "<none>" when absent.
std::string StoredOption(const char* name) {
  char value[256] = {};
  DWORD size = sizeof value;
  const std::string key = kPluginKey + "\\Options";
  if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return "<none>";
  return value;
}

// The host records what the session asks of it. EnumerateSensors adds Sensors devices indexed from
// 0 with serials starting at "1". It sets CALFile only when that serial's calibration file exists
// in the data folder, so copying files turns "Cal: NO" into "Cal: YES" on the next enumeration.
class FakeHost : public SetupHost {
 public:
  void SetSetupActive(bool active) override { Log.push_back(active ? "SetupActive on" : "SetupActive off"); }
  void EnumerateSensors(cDevices& list) override {
    ++Enumerations;
    for (int i = 0; i < Sensors; ++i) {
      const std::string serial = std::to_string(i + 1);
      auto d = list.Add(i, "Q44004", true, 0, serial, "Q44004", 1, false, false, "K" + std::to_string(i + 1));
      d->Size = 1;
      const std::string cal = PluginSettings().DataFolder + "\\" + CalFileName(serial);
      if (FileExists(cal)) d->CALFile = cal;
    }
  }
  void ImportFromfile(const std::string& path) override { Imported.push_back(path); }
  std::string DesktopFolder() override { return Desktop; }
  // Opens the enhancement library's dialog for the plug-in key, owned by the setup window, and
  // passes whether Visible is 1. The dialog's result is kept in EnhancementResult, which stays -1
  // until the dialog has been shown.
  void ShowEnhancementSettings(HWND owner) override {
    enhance::QXEnhanc QXE(PluginSettings().PluginKey);
    QXE.OEMName = PluginSettings().OEMName;
    QXE.ModelName = PluginSettings().ModelName;
    EnhancementResult = enhance::ShowSettingsDialog(QXE, {PluginSettings().OEMName, 0, owner, Visible1()},
                                                    EnhanceSettingsTexts(TheLanguages().Table()));
  }
  // The Simulated flag passed here is what adds the "SIMULATED - " prefix in the sensor list.
  AboutInfo About() override { return {ExeFolder(), 1, 0, 1, Simulated}; }
  static bool Visible1() { return PluginSettings().Visible == 1; }

  int Sensors = 2;
  bool Simulated = false;
  int Enumerations = 0;
  std::string Desktop;
  std::vector<std::string> Log;
  std::vector<std::string> Imported;
  std::int32_t EnhancementResult = -1;
};

// The user: a thread that runs a script against the windows of the test thread.
class User {
 public:
  // The thread starts at construction and is joined in the destructor. Leaving the scope in Run
  // therefore waits for the script, and a script that never returns hangs the test.
  explicit User(std::function<void()> script) : thread_(std::move(script)) {}
  ~User() { thread_.join(); }

 private:
  std::thread thread_;
};

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
// Posting instead of sending keeps the user thread free. A button such as cmdHW opens a nested
// modal dialog, and a sent message would not return until that dialog closed.
void Click(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(dialog, id)));
}
// BM_CLICK is posted so the check box toggles and notifies its dialog as a real click would, on
// the dialog's own thread.
void ClickBox(HWND box) { PostMessageA(box, BM_CLICK, 0, 0); }
// Sent directly; CB_SETCURSEL sends no selection notification, so the dialog sees the new index
// only when it reads the combo.
void Select(HWND combo, int index) { SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
// Polls every 20 ms for up to kWaitMs. It returns true once the window is destroyed or hidden, and
// false on timeout. The unsigned tick subtraction stays correct across a wrap of GetTickCount.
bool WaitGone(HWND w) {
  const DWORD start = GetTickCount();
  while (IsWindow(w) && IsWindowVisible(w)) {
    if (GetTickCount() - start > kWaitMs) return false;
    SleepEx(20, FALSE);
  }
  return true;
}

// Keeps ChildTexts' order, which the tests rely on when they pick edit fields by position ([0],
// [1], [11]).
std::vector<HWND> Children(HWND parent, const char* cls) {
  std::vector<HWND> out;
  for (const auto& c : ChildTexts(parent))
    if (lstrcmpiA(c.Class.c_str(), cls) == 0) out.push_back(c.Window);
  return out;
}
std::vector<std::string> EditTexts(HWND dialog) {
  std::vector<std::string> texts;
  for (HWND e : Children(dialog, "Edit")) texts.push_back(WindowText(e));
  return texts;
}
HWND ChildWithText(HWND parent, const std::string& text) {
  for (const auto& c : ChildTexts(parent))
    if (c.Text == text) return c.Window;
  return nullptr;
}
// A message box's text: the static control that holds text.
std::string MessageText(HWND box) {
  // Takes the longest text among the Static children, so a static with empty text, such as an
  // icon, never wins.
  std::string text;
  for (const auto& c : ChildTexts(box))
    if (lstrcmpiA(c.Class.c_str(), "Static") == 0 && c.Text.size() > text.size()) text = c.Text;
  return text;
}

// Waits for a shown value-input dialog whose fields read `texts`.
HWND WaitForValueInput(const std::vector<std::string>& texts) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND w = FindWindowA(value_input::kValueInputClass, nullptr);
    if (w && IsWindowVisible(w) && EditTexts(w) == texts) return w;
    if (GetTickCount() - start > kWaitMs) return nullptr;
    SleepEx(20, FALSE);
  }
}

// Every caption fits the control that shows it.
void ExpectNothingClipped(HWND dialog, const std::string& what) {
  // Each caption is measured with its control's own font. Static controls get the full client
  // width, push buttons lose 6 pixels, and check boxes lose 16 for the box. Group boxes and other
  // classes are skipped. A 100-pixel check box, for example, leaves 84 pixels for its text.
  for (const auto& c : ChildTexts(dialog)) {
    if (c.Text.empty()) continue;
    const bool button = lstrcmpiA(c.Class.c_str(), "Button") == 0 || c.Class == "QxBrowseButton";
    if (!button && lstrcmpiA(c.Class.c_str(), "Static") != 0) continue;
    if ((GetWindowLongA(c.Window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX && button) continue;
    RECT r;
    GetClientRect(c.Window, &r);
    HDC dc = GetDC(c.Window);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(c.Window, WM_GETFONT, 0, 0)));
    SIZE size;
    GetTextExtentPoint32A(dc, c.Text.c_str(), static_cast<int>(c.Text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(c.Window, dc);
    const bool check = button && (GetWindowLongA(c.Window, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX;
    const int room = r.right - r.left - (check ? 16 : button ? 6 : 0);
    EXPECT_LE(size.cx, room) << what << ": \"" << c.Text << "\" is cut";
  }
}

class Setup : public ::testing::Test {
 protected:
  // Seeds known settings: Visible 0, AutoStart 1, BitDepth 16, CornerColor 1, thresholds
  // 100/200/300, and fresh data and desktop folders. Tests compare against these values, and the
  // dialog service is installed in Ui() before any session is made.
  void SetUp() override {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTestRoot);
    service_ = dialog::CreateDialogService(GetModuleHandleA(nullptr));
    Ui().Instance = GetModuleHandleA(nullptr);
    Ui().Dialogs = service_.get();
    PluginSettingsRecord s;
    s.Company = "Quendrix AB";
    s.ProductName = kProduct;
    s.OEMName = kProduct;
    s.ModelName = "QRT4400X";
    s.PluginKey = kPluginKey;
    s.DataFolder = FreshTempFolder("qx-setup-data");
    s.Visible = 0;
    s.AutoStart = 1;
    s.BitDepth = 16;
    s.CornerColor = 1;
    s.IncidentThreshold = 100;
    s.EndThreshold = 200;
    s.IntegrationTime = 300;
    s.DebugLog = false;
    s.Enhance = true;
    s.SavePreview = true;
    PluginSettings() = s;
    host_.Desktop = FreshTempFolder("qx-setup-desktop");
    Language("English");
  }
  void TearDown() override {
    // The session goes first, while the UI context and dialog service it was created with still
    // exist.
    session_.reset();
    Ui() = UiContext{};
    service_.reset();
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTestRoot);
  }
  void Language(const std::string& language) {
    TheLanguages().Configure(ExeFolder(), kProduct, kProduct);
    // Any message raised while the language loads becomes a test failure.
    TheLanguages().SetMessageFunction([](const std::string& m) { ADD_FAILURE() << m; });
    TheLanguages().LoadLanguage(language);
  }
  frmSetup& Form() { return *session_->Form(); }
  // Each Load builds a new session. Tests that loop call Unload before the next Load.
  void Load() {
    session_ = std::make_unique<SetupSession>(host_);
    ASSERT_TRUE(session_->Load());
  }
  // Runs the session's Show while `script` plays the user; then unloads.
  SetupOutcome Run(std::function<void(HWND setup)> script, const std::string& language = "English") {
    std::atomic<bool> found{false};
    SetupOutcome outcome;
    {
      User user([&] {
        HWND setup = WaitForWindow(kSetupClass, Title(language));
        if (!setup) return;
        found = true;
        script(setup);
        // Whatever the script did, the dialog must end: Cancel when it is still open.
        if (!WaitGone(setup)) PostMessageA(setup, WM_CLOSE, 0, 0);
      });
      outcome = session_->Show(nullptr);
    }
    EXPECT_TRUE(found) << "the setup dialog did not show";
    return outcome;
  }

  // Picks `picked` with the calibration files' browse button and returns the text of the message
  // box that follows; the dialog is then cancelled. `asked`: what the file dialog was asked.
  std::string AddCalibrationFiles(const std::vector<std::string>& picked, browse::OpenRequest* asked = nullptr) {
    // Replacing the open function means no system file dialog appears; the browse button receives
    // `picked` as if the user had chosen it.
    Form().Browse(2).SetOpenFunction([=](const browse::OpenRequest& r) {
      if (asked) *asked = r;
      return std::optional<std::vector<std::string>>(picked);
    });
    std::string message;
    Run([&](HWND setup) {
      Click(setup, BrowseButton2);
      // The message box is found by the standard dialog class with the product name as its
      // caption.
      HWND box = WaitForWindow("#32770", kProduct);
      ASSERT_NE(box, nullptr);
      message = MessageText(box);
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      ASSERT_TRUE(WaitGone(box));
      Click(setup, CancelButton);
    });
    return message;
  }

  FakeHost host_;
  std::unique_ptr<dialog::DialogService> service_;
  std::unique_ptr<SetupSession> session_;
};

TEST_F(Setup, LoadFillsTheDialogFromTheSettings) {
  PluginSettings().DebugLog = true;
  PluginSettings().Enhance = false;
  PluginSettings().BitDepth = 12;
  Load();
  HWND h = Form().Handle();
  EXPECT_EQ(WindowText(h), "Setup QRT4400X Plugin");
  EXPECT_EQ(host_.Log, std::vector<std::string>{"SetupActive on"});
  EXPECT_EQ(host_.Enumerations, 1);
  EXPECT_EQ(Form().mIncThresh, 100);
  EXPECT_EQ(Form().mEndThresh, 200);
  EXPECT_EQ(Form().mIntTime, 300);
  EXPECT_EQ(Form().PluginAutoStart, 1);
  EXPECT_EQ(Form().PluginVisible(), 0);
  // Stored BitDepth 12 is combo position 1, and CornerColor 1 is position 1.
  EXPECT_EQ(Form().BitsIndex(), 1);
  EXPECT_EQ(Form().CornerColorIndex(), 1);
  EXPECT_TRUE(Form().Checked(chkLog));
  EXPECT_FALSE(Form().Checked(chkEnhance));
  EXPECT_TRUE(Form().Checked(chksavePreview));
  EXPECT_FALSE(Form().Checked(chkVisible));

  HWND list = Form().Control(lstDevices);
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
  char line[256] = {};
  SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(line));
  // Item 1 lists the second fake device: index 1, serial "2", and no calibration file in the fresh
  // data folder.
  EXPECT_STREQ(line, "1 Q44004, Serial No: 2, Size #1, Cal: NO");
  // The item data is the device index, and no device starts selected.
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 1);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);

  EXPECT_EQ(WindowText(Form().Control(BrowseButton1)), "Import saved images...");
  EXPECT_EQ(WindowText(Form().Control(BrowseButton2)), "Add calibration files...");
  EXPECT_EQ(WindowText(Form().Control(fraSensorOptions)), "Sensor options");
  EXPECT_EQ(WindowText(Form().Control(chksavePreview)), "Save image enhancement preview image");
  char item[64] = {};
  SendMessageA(Form().Control(cboColor), CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, "Leave unchanged");
  SendMessageA(Form().Control(cboBits), CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, "16 bits per pixel");

  // The inner height ends 120 twips below OK.
  RECT client, ok;
  // At 96 dpi a twip is 1/15 pixel, so 120 twips is 8 pixels. The tolerance of 1 covers rounding.
  GetClientRect(h, &client);
  GetWindowRect(Form().Control(OKButton), &ok);
  MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&ok), 2);
  EXPECT_NEAR(client.bottom - ok.bottom, 8, 1);  // 120 twips at 96 dpi

  session_->Unload();
  // Unload turns SetupActive off, after the one "on" written by Load.
  EXPECT_EQ(host_.Log, (std::vector<std::string>{"SetupActive on", "SetupActive off"}));
}

TEST_F(Setup, LooksTidyInEnglishAndGermanWithASensibleTabOrder) {
  for (const std::string language : {"English", "German"}) {
    Language(language);
    Load();
    std::vector<int> order;
    Run(
        [&](HWND setup) {
          ExpectNothingClipped(setup, language);
          EXPECT_TRUE(KeepScreenshot(setup, "frmSetup_" + language));
          HWND at = Item(setup, cboColor);
          // GetNextDlgTabItem wraps around, so the walk is capped at 15 steps, the length of the
          // expected order.
          for (int i = 0; i < 15 && at; ++i) {
            order.push_back(GetDlgCtrlID(at));
            at = GetNextDlgTabItem(setup, at, FALSE);
          }
        },
        language);
    EXPECT_EQ(order, (std::vector<int>{cboColor, cboBits, chkEnhance, chksavePreview, cmdEnhance, BrowseButton1, cmdHW,
                                       BrowseButton2, lstDevices, chkLog, chkVisible, cmdHelp, AboutButton, OKButton,
                                       CancelButton}))
        << language;
    // Each language gets its own session, unloaded before the next Load.
    session_->Unload();
  }
}

// Every control is changed, including the sensor values entered through the value-input dialog,
// and then the dialog is cancelled.
TEST_F(Setup, CancelAfterChangingEveryControlLeavesSettingsAndRegistryUnchanged) {
  const PluginSettingsRecord before = PluginSettings();
  Load();
  const SetupOutcome outcome = Run([](HWND setup) {
    Select(Item(setup, cboColor), 2);
    Select(Item(setup, cboBits), 0);
    for (int box : {chkEnhance, chksavePreview, chkLog, chkVisible}) ClickBox(Item(setup, box));
    Click(setup, cmdHW);
    HWND values = WaitForValueInput({"100", "200", "300"});
    ASSERT_NE(values, nullptr);
    const auto edits = Children(values, "Edit");
    // Fills the fields with "1", "2" and "3" in order, so the form's incident threshold becomes 1.
    for (std::size_t i = 0; i < edits.size(); ++i)
      SendMessageA(edits[i], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::to_string(i + 1).c_str()));
    Click(values, IDOK);
    ASSERT_TRUE(WaitGone(values));
    // Escape is posted to the list box, so the key goes through the dialog's keyboard handling.
    PostMessageA(Item(setup, lstDevices), WM_KEYDOWN, VK_ESCAPE, 0);  // Escape is Cancel
    EXPECT_TRUE(WaitGone(setup));
  });
  EXPECT_FALSE(outcome.PressedOK);
  EXPECT_EQ(Form().mIncThresh, 1);                       // the dialog took the values ...
  const PluginSettingsRecord& after = PluginSettings();  // ... the settings did not
  EXPECT_EQ(after.CornerColor, before.CornerColor);
  EXPECT_EQ(after.BitDepth, before.BitDepth);
  EXPECT_EQ(after.Enhance, before.Enhance);
  EXPECT_EQ(after.SavePreview, before.SavePreview);
  EXPECT_EQ(after.DebugLog, before.DebugLog);
  EXPECT_EQ(after.Visible, before.Visible);
  EXPECT_EQ(after.AutoStart, before.AutoStart);
  EXPECT_EQ(after.IncidentThreshold, 100);
  // Cancel writes nothing, so each option is still absent from the freshly cleared registry.
  for (const char* name : {"CornerColor", "BitDepth", "Visible", "AutoStart", "IncidentThreshold", "Enhance"})
    EXPECT_EQ(StoredOption(name), "<none>") << name;
}

TEST_F(Setup, OkStoresEveryValue) {
  Load();
  const SetupOutcome outcome = Run([](HWND setup) {
    Select(Item(setup, cboColor), 2);
    Select(Item(setup, cboBits), 0);
    // Toggles Enhance (true to false), DebugLog (false to true) and Visible (0 to 1); SavePreview
    // is left as it was.
    for (int box : {chkEnhance, chkLog, chkVisible}) ClickBox(Item(setup, box));
    // Enter on a check box is OK.
    PostMessageA(Item(setup, chkLog), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(WaitGone(setup));
  });
  EXPECT_TRUE(outcome.PressedOK);
  // Visible went from 0 to 1, so the outcome reports the change.
  EXPECT_TRUE(outcome.VisibleChanged);
  const PluginSettingsRecord& s = PluginSettings();
  EXPECT_EQ(s.CornerColor, 2);
  EXPECT_EQ(s.BitDepth, 8);
  EXPECT_FALSE(s.Enhance);
  EXPECT_TRUE(s.DebugLog);
  EXPECT_EQ(s.Visible, 1);
  EXPECT_EQ(s.AutoStart, 0);
  // Options are stored as strings. AutoStart is written as 0 even though it was seeded as 1.
  EXPECT_EQ(StoredOption("BitDepth"), "8");
  EXPECT_EQ(StoredOption("AutoStart"), "0");
  EXPECT_EQ(StoredOption("CornerColor"), "2");
  EXPECT_EQ(StoredOption("Visible"), "1");
  EXPECT_EQ(StoredOption("Enhance"), "0");
  EXPECT_EQ(StoredOption("DebugLog"), "1");
  EXPECT_EQ(StoredOption("IncidentThreshold"), "100");
}

TEST_F(Setup, AStoredCornerColorOutsideTheListIsKeptByOk) {
  // Colour 5 has no list position, so the combo starts empty.
  PluginSettings().CornerColor = 5;
  Load();
  EXPECT_EQ(Form().CornerColorIndex(), -1);
  const SetupOutcome outcome = Run([](HWND setup) { Click(setup, OKButton); });
  EXPECT_TRUE(outcome.PressedOK);
  EXPECT_EQ(PluginSettings().CornerColor, 5);
  EXPECT_EQ(StoredOption("CornerColor"), "5");
}

// "Default values" reopens the sensor dialog with 440, 437 and 500; OK or Cancel of the setup
// dialog decides whether they reach the settings.
TEST_F(Setup, DefaultValuesReopenTheSensorDialogAndReachTheSettingsOnlyWithOk) {
  // SetUp runs once for the whole loop. The Cancel pass therefore leaves the seeded 100/200/300,
  // and the OK pass then stores the defaults.
  for (const bool ok : {false, true}) {
    Load();
    Run([&](HWND setup) {
      Click(setup, cmdHW);
      HWND values = WaitForValueInput({"100", "200", "300"});
      ASSERT_NE(values, nullptr);
      if (!ok) EXPECT_TRUE(KeepScreenshot(values, "ValueInputDialog_English"));
      // BM_SETCHECK is sent directly, which sets the box without a click.
      SendMessageA(ChildWithText(values, "Default values"), BM_SETCHECK, BST_CHECKED, 0);
      Click(values, IDOK);
      HWND again = WaitForValueInput({"440", "437", "500"});
      ASSERT_NE(again, nullptr);
      PostMessageA(Children(again, "Edit").front(), WM_KEYDOWN, VK_ESCAPE, 0);  // Escape: Cancel
      ASSERT_TRUE(WaitGone(again));
      Click(setup, ok ? OKButton : CancelButton);
    });
    // The form holds the defaults on both passes. They were taken when the first dialog closed,
    // and cancelling the reopened dialog does not undo that.
    EXPECT_EQ(Form().mIncThresh, 440);
    EXPECT_EQ(Form().mEndThresh, 437);
    EXPECT_EQ(Form().mIntTime, 500);
    EXPECT_EQ(PluginSettings().IncidentThreshold, ok ? 440 : 100) << ok;
    EXPECT_EQ(PluginSettings().EndThreshold, ok ? 437 : 200) << ok;
    EXPECT_EQ(PluginSettings().IntegrationTime, ok ? 500 : 300) << ok;
    // Only the OK pass writes IntegrationTime; the Cancel pass leaves it absent.
    EXPECT_EQ(StoredOption("IntegrationTime"), ok ? "500" : "<none>");
    session_->Unload();
  }
}

TEST_F(Setup, NonNumericSensorValuesAreRefusedAndTheDialogOpensAgain) {
  Load();
  std::string message;
  Run([&](HWND setup) {
    Click(setup, cmdHW);
    HWND values = WaitForValueInput({"100", "200", "300"});
    ASSERT_NE(values, nullptr);
    // "2OO" uses letter O's, so the second field is not numeric.
    SendMessageA(Children(values, "Edit")[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("2OO"));
    PostMessageA(Children(values, "Edit")[1], WM_KEYDOWN, VK_RETURN, 0);  // Enter: OK
    HWND box = WaitForWindow("#32770", kProduct);
    ASSERT_NE(box, nullptr);
    message = MessageText(box);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    // The reopened dialog shows the form's unchanged values, not the refused text.
    HWND again = WaitForValueInput({"100", "200", "300"});
    ASSERT_NE(again, nullptr);
    // " 450.4" is trimmed and rounded to 450.
    SendMessageA(Children(again, "Edit")[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(" 450.4"));
    Click(again, IDOK);
    ASSERT_TRUE(WaitGone(again));
    Click(setup, OKButton);
  });
  EXPECT_EQ(message, "Only numeric values are allowed!");
  EXPECT_EQ(PluginSettings().IncidentThreshold, 450);
  EXPECT_EQ(PluginSettings().EndThreshold, 200);
}

TEST_F(Setup, TwelveCalibrationFilesAreCopiedAndTheMessageListsTen) {
  std::vector<std::string> picked;
  for (int i = 1; i <= 12; ++i) {
    const std::string path = host_.Desktop + "\\SN" + std::to_string(i) + ".CAL";
    // Each file's content is unique, so the copy can be checked file by file.
    std::ofstream(path) << "calibration " << i;
    picked.push_back(path);
  }
  Load();
  browse::OpenRequest asked;
  const std::string message = AddCalibrationFiles(picked, &asked);
  EXPECT_EQ(asked.InitialFolder, host_.Desktop);
  EXPECT_EQ(asked.Filter, "Calibration files (*.CAL)|*.CAL");
  for (int i = 1; i <= 12; ++i)
    EXPECT_EQ(ReadFile(PluginSettings().DataFolder + "\\SN" + std::to_string(i) + ".CAL"),
              "calibration " + std::to_string(i));
  std::string expected =
      "The calibration files were copied to the folder\r\n" + PluginSettings().DataFolder + "\r\n\r\n";
  for (int i = 1; i <= 10; ++i) expected += "SN" + std::to_string(i) + ".CAL\r\n";
  expected += "...";
  // A message box shows CR LF as line breaks; its static control holds the text as given.
  EXPECT_EQ(message, expected);
  // The list was built again and now finds the files.
  EXPECT_EQ(host_.Enumerations, 2);
  char line[256] = {};
  SendMessageA(Form().Control(lstDevices), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
  EXPECT_STREQ(line, "0 Q44004, Serial No: 1, Size #1, Cal: YES");
}

// The integrator's kit's simulated sensors are named as such in the list of detected sensors.
TEST_F(Setup, SimulatedSensorsAreMarkedInTheList) {
  host_.Simulated = true;
  Load();
  char line[256] = {};
  SendMessageA(Form().Control(lstDevices), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
  EXPECT_STREQ(line, "SIMULATED - 0 Q44004, Serial No: 1, Size #1, Cal: NO");
}

TEST_F(Setup, CalibrationFilesThatCannotBeCopiedAreNamedAndNeverReportedAsCopied) {
  // Only SN1.CAL is written; SN2.CAL never exists, so its copy always fails.
  const std::string present = host_.Desktop + "\\SN1.CAL";
  std::ofstream(present) << "calibration 1";
  const std::string missing = host_.Desktop + "\\SN2.CAL";  // gone before it could be copied
  // The first pass picks both files, so the message has both lists. The second picks only the
  // missing one, so the header says nothing was copied.
  for (bool onlyMissing : {false, true}) {
    SCOPED_TRACE(onlyMissing);
    Load();
    const std::vector<std::string> picked =
        onlyMissing ? std::vector<std::string>{missing} : std::vector<std::string>{present, missing};
    const std::string message = AddCalibrationFiles(picked);
    const std::string folder = PluginSettings().DataFolder;
    const std::string expected =
        onlyMissing ? "No calibration file was copied to the folder\r\n" + folder +
                          "\r\n\r\nThese calibration files could not be copied:\r\nSN2.CAL\r\n"
                    : "The calibration files were copied to the folder\r\n" + folder +
                          "\r\n\r\nSN1.CAL\r\n\r\nThese calibration files could not be copied:\r\nSN2.CAL\r\n";
    EXPECT_EQ(message, expected);
    session_->Unload();
  }
}

TEST_F(Setup, ImportedRawFilesReachTheHostInSelectionOrder) {
  Load();
  browse::OpenRequest asked;
  const std::vector<std::string> picked = {"C:\\data\\20150929_074929_1004_1500.raw",
                                           "C:\\data\\20150929_075000_1004_1500.raw"};
  // The fake file dialog records what it was asked, such as the initial folder and filter, and
  // returns two raw files.
  Form().Browse(1).SetOpenFunction([&](const browse::OpenRequest& r) {
    asked = r;
    return std::optional<std::vector<std::string>>(picked);
  });
  Run([](HWND setup) {
    // The two clicks are posted in order, so the import runs before the Cancel is handled.
    Click(setup, BrowseButton1);
    Click(setup, CancelButton);
  });
  EXPECT_EQ(asked.InitialFolder, PluginSettings().DataFolder);
  EXPECT_EQ(asked.Filter, "Raw images (*.RAW)|*.RAW");
  EXPECT_EQ(host_.Imported, picked);
}

// The system's file dialog behind the browse button: picked files arrive with their full
// paths, a cancelled dialog brings nothing.
TEST_F(Setup, TheBrowseButtonOpensTheSystemFileDialog) {
  for (const char* name : {"a.RAW", "b.RAW"}) std::ofstream(PluginSettings().DataFolder + "\\" + name) << name;
  for (const std::string language : {"English", "German"}) {
    Language(language);
    host_.Imported.clear();
    Load();
    // The system file dialog is found by its caption, which is the ImportImages text of the
    // current language.
    const std::string caption = GetText(setup_text::ImportImages);
    for (const bool pick : {true, false}) {
      Run(
          [&](HWND setup) {
            Click(setup, BrowseButton1);
            HWND files = WaitForWindow("#32770", caption);
            ASSERT_NE(files, nullptr);
            if (pick) {
              EXPECT_TRUE(KeepScreenshot(files, "BrowseButton_FileDialog_" + language));
              HWND name = Item(files, 0x47C);  // the file name box
              if (!name) name = Item(files, 0x480);
              ASSERT_NE(name, nullptr);
              // Two quoted names in the name box pick both files from the data folder.
              SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("\"a.RAW\" \"b.RAW\""));
              PostMessageA(files, WM_COMMAND, IDOK, 0);
            } else {
              PostMessageA(files, WM_COMMAND, IDCANCEL, 0);
            }
            ASSERT_TRUE(WaitGone(files));
            Click(setup, CancelButton);
          },
          language);
    }
    // Two files across both passes means the cancelled pass imported nothing.
    ASSERT_EQ(host_.Imported.size(), 2u) << language;
    // Compared without regard to case, since the paths come back from the system dialog.
    EXPECT_EQ(lstrcmpiA(host_.Imported[0].c_str(), (PluginSettings().DataFolder + "\\a.RAW").c_str()), 0)
        << host_.Imported[0];
    EXPECT_EQ(lstrcmpiA(host_.Imported[1].c_str(), (PluginSettings().DataFolder + "\\b.RAW").c_str()), 0)
        << host_.Imported[1];
    session_->Unload();
  }
}

TEST_F(Setup, HelpOpensTheLanguagesHelpFileAtItsContexts) {
  // A program folder of its own, so that the help file is the test's.
  const std::string folder = FreshTempFolder("qx-setup-help");
  // Only the English language file is copied, so the German request below falls back to English
  // texts and help.
  for (const char* lan : {"QRT4400X Plugin_English.lan"})
    CopyFileA((ExeFolder() + "\\" + lan).c_str(), (folder + "\\" + lan).c_str(), FALSE);
  TheLanguages().Configure(folder, kProduct, kProduct);
  TheLanguages().LoadLanguage("German");  // no German file: English texts, and the English help
  Load();
  std::vector<std::uint32_t> contexts;
  bool opens = false;
  Form().SetHelpFunction([&](HWND owner, const std::string& file, std::uint32_t context) {
    EXPECT_EQ(owner, Form().Handle());
    EXPECT_EQ(file, folder + "\\QRT4400X Plugin_English.chm");
    contexts.push_back(context);
    return opens;
  });
  // With no .chm present, the help function is never called.
  Form().Help();  // no help file: nothing
  EXPECT_TRUE(contexts.empty());

  std::ofstream(folder + "\\QRT4400X Plugin_English.chm") << "help";
  // The language is loaded again after the help file exists; the test relies on this so that Help
  // finds the file.
  TheLanguages().LoadLanguage("German");
  Form().Help();
  // While the help function returns false, Help tries contexts 20, 0 and 10 in that order.
  EXPECT_EQ(contexts, (std::vector<std::uint32_t>{20, 0, 10}));
  contexts.clear();
  opens = true;
  Form().Help();
  // Once a call succeeds, Help stops after the first context.
  EXPECT_EQ(contexts, std::vector<std::uint32_t>{20});
}

TEST_F(Setup, AboutOpensOverTheDialogAndTheDialogIsTopmostWhenTheWindowIsVisible) {
  PluginSettings().Visible = 1;
  Load();
  bool about = false;
  bool topmost = false;
  Run([&](HWND setup) {
    const DWORD start = GetTickCount();
    // Polls the extended style, because the dialog may set topmost after it first becomes visible.
    while (!(topmost = (GetWindowLongA(setup, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) && GetTickCount() - start < kWaitMs)
      SleepEx(20, FALSE);
    Click(setup, AboutButton);
    HWND box = WaitForWindow(kAboutClass, "");
    about = box != nullptr;
    if (box) {
      // The About box must be owned by the setup dialog, not by the desktop.
      EXPECT_EQ(GetWindow(box, GW_OWNER), setup);
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      WaitGone(box);
    }
    PostMessageA(setup, WM_CLOSE, 0, 0);  // the frame's close is Cancel
  });
  EXPECT_TRUE(about);
  EXPECT_TRUE(topmost);
  EXPECT_FALSE(Form().pressedOK());
}

TEST_F(Setup, UnloadingWritesItsTrace) {
  // The mailslot must exist before OpenTrace so the trace can reach it. Its read timeout is 0, so
  // ReadFile fails at once when the slot is empty, and that ends the loop below.
  HANDLE reader = CreateMailslotA((std::string("\\\\.\\mailslot\\") + kTraceMailslotPath).c_str(), 400, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(OpenTrace(false));
  Load();
  session_->Unload();
  std::string all;
  // The buffer is larger than the slot's 400-byte maximum message size, so each datagram fits in
  // one read.
  char datagram[512];
  DWORD read = 0;
  while (::ReadFile(reader, datagram, sizeof datagram, &read, nullptr) && read > 0) all.append(datagram, read);
  CloseTrace();
  CloseHandle(reader);
  EXPECT_NE(all.find("frmSetup Unload"), std::string::npos) << all;
}

// The enhancement library's dialog as the setup dialog's button opens it.
TEST_F(Setup, EnhancementSettingsAreCheckedAndStoredOnlyWithOk) {
  const std::string key = kPluginKey + "\\Enhancement\\Device0";
  const auto stored = [&](const char* name) {
    char value[64] = {};
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
      return std::string("<none>");
    return std::string(value);
  };
  for (const std::string language : {"English", "German"}) {
    Language(language);
    Load();
    std::string message;
    std::vector<std::string> shown;
    Run(
        [&](HWND setup) {
          // Cancel first: nothing is stored.
          Click(setup, cmdEnhance);
          HWND dialog = WaitForWindow(enhance::kSettingsDialogClass, kProduct);
          ASSERT_NE(dialog, nullptr);
          ExpectNothingClipped(dialog, "enhancement " + language);
          EXPECT_TRUE(KeepScreenshot(dialog, "EnhancementSettings_" + language));
          shown = EditTexts(dialog);
          // The second field is the sharpening percentage; 150 is typed and then cancelled, so it
          // must never be stored.
          SendMessageA(Children(dialog, "Edit")[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("150"));
          Click(dialog, IDCANCEL);
          ASSERT_TRUE(WaitGone(dialog));
          // Then a value out of range, a message, the defaults, one change and OK.
          Click(setup, cmdEnhance);
          dialog = WaitForWindow(enhance::kSettingsDialogClass, kProduct);
          ASSERT_NE(dialog, nullptr);
          // 4000 is above the field's limit of 400, so OK shows a message and the dialog stays
          // open.
          SendMessageA(Children(dialog, "Edit")[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("4000"));
          Click(dialog, IDOK);
          HWND box = WaitForWindow("#32770", kProduct);
          ASSERT_NE(box, nullptr);
          message = MessageText(box);
          PostMessageA(box, WM_COMMAND, IDOK, 0);
          ASSERT_TRUE(WaitGone(box));
          EXPECT_TRUE(IsWindowVisible(dialog));
          // Button 100 is the dialog's "Default values" button. It is posted, so the loop below
          // waits until the field shows the default 100.
          Click(dialog, 100);  // Default values
          const DWORD start = GetTickCount();
          while (EditTexts(dialog)[1] != "100" && GetTickCount() - start < kWaitMs) SleepEx(20, FALSE);
          // Field 11 is set to 5, and after OK it is stored as Contrast.
          SendMessageA(Children(dialog, "Edit")[11], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("5"));
          Click(dialog, IDOK);
          ASSERT_TRUE(WaitGone(dialog));
          Click(setup, CancelButton);
        },
        language);
    // The table's defaults, in the order of the value numbers.
    EXPECT_EQ(shown, (std::vector<std::string>{"0", "100", "0", "0", "0", "0", "0", "0", "3", "0", "500", "3"}));
    const std::string label = language == "German" ? "Sch\xE4rfungsst\xE4rke (%)" : "Sharpening strength (%)";
    EXPECT_EQ(message, label + (language == "German" ? ": Bitte eine ganze Zahl von 0 bis 400 eingeben."
                                                     : ": please enter a whole number from 0 to 400."));
    // The dialog reports 1 after OK, and only the OK pass writes its values.
    EXPECT_EQ(host_.EnhancementResult, 1);
    EXPECT_EQ(stored("SharpenPercent"), "100");
    EXPECT_EQ(stored("Contrast"), "5");
    session_->Unload();
    // Clearing the root here gives the German pass an empty registry, as SetUp gave the English
    // one.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTestRoot);
  }
}

TEST_F(Setup, TheValueInputDialogInGerman) {
  Language("German");
  Load();
  Run(
      [&](HWND setup) {
        Click(setup, cmdHW);
        HWND values = WaitForValueInput({"100", "200", "300"});
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(WindowText(values), "Erweiterte Sensoreinstellungen");
        EXPECT_NE(ChildWithText(values, "Abbrechen"), nullptr);
        ExpectNothingClipped(values, "value input");
        EXPECT_TRUE(KeepScreenshot(values, "ValueInputDialog_German"));
        Click(values, IDCANCEL);
        ASSERT_TRUE(WaitGone(values));
        Click(setup, CancelButton);
      },
      "German");
  // Cancelling the value-input dialog leaves the form's incident threshold at 100.
  EXPECT_EQ(Form().mIncThresh, 100);
}

}  // namespace
}  // namespace qx::config
