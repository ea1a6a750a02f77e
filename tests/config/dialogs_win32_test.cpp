// The message dialog, the About box and the timed message under the window system: found by
// title, their texts read back, closed with OK and with Escape, one screenshot of each kept.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/win/dpi.h"
#include "plugin/config/frmAbout.h"
#include "plugin/config/frmDlgBox.h"
#include "plugin/config/language_win32.h"
#include "plugin/config/settings_win32.h"
#include "plugin/config/ui_context.h"
#include "tests/config/win_helpers.h"

namespace qx::config {
namespace {

using namespace testing;

std::string Text(const std::vector<ChildText>& children, const char* cls, std::size_t nth = 0) {
  for (const auto& c : children)
    if (lstrcmpiA(c.Class.c_str(), cls) == 0 && nth-- == 0) return c.Text;
  return "<none>";
}

HWND Child(HWND parent, const char* cls, const std::string& text) {
  for (const auto& c : ChildTexts(parent))
    if (lstrcmpiA(c.Class.c_str(), cls) == 0 && c.Text == text) return c.Window;
  return nullptr;
}

SIZE SizeOf(HWND w) {
  RECT r = {};
  GetWindowRect(w, &r);
  return {r.right - r.left, r.bottom - r.top};
}

SIZE ClientSizeOf(HWND w) {
  RECT r = {};
  GetClientRect(w, &r);
  return {r.right, r.bottom};
}

// What a click on the OK button sends its window.
void ClickOk(HWND box) {
  HWND ok = GetDlgItem(box, IDOK);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = dialog::CreateDialogService(GetModuleHandleA(nullptr));
    Ui().Instance = GetModuleHandleA(nullptr);
    Ui().Dialogs = service_.get();
    PluginSettings().ProductName = "QRT4400X Plugin";
    PluginSettings().OEMName = "QRT4400X Plugin";
    PluginSettings().Company = "Quendrix AB";
    TheLanguages().Configure(ExeFolder(), "QRT4400X Plugin", "QRT4400X Plugin");
    TheLanguages().SetMessageFunction([this](const std::string& m) { messages_.push_back(m); });
    TheLanguages().LoadLanguage("English");
    ASSERT_TRUE(messages_.empty());
  }
  void TearDown() override {
    Ui() = UiContext{};
    service_.reset();
  }
  std::unique_ptr<dialog::DialogService> service_;
  std::vector<std::string> messages_;
};

TEST_F(Dialogs, ModelessMessageIsTopmostShowsItsTextAndClosesWithEscape) {
  const std::string message = "Sensor 1 did not answer.\r\nCheck the cable and try again.";
  ShowDlg(message, "Plug-in test message", 0, true);  // returns at once
  HWND box = FindWindowA(kDlgBoxClass, "Plug-in test message");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
  const auto children = ChildTexts(box);
  EXPECT_EQ(Text(children, "Static"), message);
  EXPECT_EQ(Text(children, "Button"), "OK");
  EXPECT_TRUE(KeepScreenshot(box, "frmDlgBox"));

  HWND ok = Child(box, "Button", "OK");
  ASSERT_NE(ok, nullptr);
  PostMessageA(ok, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(box); }));
}

TEST_F(Dialogs, ModalMessageReturnsOnlyAfterOk) {
  std::atomic<bool> seen{false};
  std::string label;
  std::string title;
  std::thread user([&] {
    HWND box = WaitForWindow(kDlgBoxClass, "");
    if (!box) return;
    title = WindowText(box);
    label = Text(ChildTexts(box), "Static");
    seen = true;
    ClickOk(box);
  });
  ShowDlg("Press OK to go on.", "Modal test message", 1, false);
  user.join();
  EXPECT_TRUE(seen);
  EXPECT_EQ(title, "Modal test message");
  EXPECT_EQ(label, "Press OK to go on.");
  EXPECT_EQ(FindWindowA(kDlgBoxClass, "Modal test message"), nullptr);
}

TEST_F(Dialogs, SeveralModelessMessagesCanBeOpenAtOnce) {
  ShowDlg("first", "Message A");
  ShowDlg("second", "Message B");
  HWND a = FindWindowA(kDlgBoxClass, "Message A");
  HWND b = FindWindowA(kDlgBoxClass, "Message B");
  ASSERT_TRUE(a && b);
  PostMessageA(a, WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageA(b, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(a) && !IsWindow(b); }));
}

// Opens the About box modally; a second thread reads it and closes it with OK or Escape.
struct AboutSeen {
  std::vector<ChildText> Children;
  bool Found = false;
  int Dpi = 0;
  SIZE Client = {};
  SIZE Ok = {};
};

// Opens the About box modally; a second thread reads it and closes it with OK or Escape.
AboutSeen ShowAbout(const std::string& title, bool escape, const char* screenshot, bool simulated = false) {
  AboutSeen seen;
  std::thread user([&] {
    HWND about = WaitForWindow(kAboutClass, "");
    if (!about) return;
    seen.Children = ChildTexts(about);
    seen.Dpi = win::DpiOf(about);
    seen.Client = ClientSizeOf(about);
    seen.Ok = SizeOf(GetDlgItem(about, IDOK));
    seen.Found = WindowText(about) == title;
    if (screenshot) KeepScreenshot(about, screenshot);
    HWND ok = GetDlgItem(about, IDOK);
    if (escape)
      PostMessageA(ok, WM_KEYDOWN, VK_ESCAPE, 0);
    else
      ClickOk(about);
  });
  frmAbout box({ExeFolder(), 1, 0, 54, simulated});
  box.ShowModal(nullptr);
  user.join();
  return seen;
}

TEST_F(Dialogs, AboutBoxShowsVersionRightsAndSensorLibrariesAndClosesWithOk) {
  const AboutSeen seen = ShowAbout("About QRT4400X Plugin", false, "frmAbout");
  ASSERT_TRUE(seen.Found);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(Text(seen.Children, "Static", 0), "QRT4400X Plugin");
  EXPECT_EQ(Text(seen.Children, "Static", 1), "Version 1.0.54");
  EXPECT_EQ(Text(seen.Children, "Static", 2),
            "Copyright (C) 2015-" + std::to_string(now.wYear) + " Quendrix AB. All rights reserved.");
  const std::string dlls = Text(seen.Children, "Static", 4);
  EXPECT_EQ(dlls.rfind("TKRUSB.dll - ", 0), 0u) << dlls;  // lies next to the test program
  // The file version of TKRUSB.dll, from its version resource.
  EXPECT_NE(dlls.find(", ver: " QX_KIT_VERSION "\r\n"), std::string::npos) << dlls;
  EXPECT_EQ(dlls.find("TenkLib.dll"), std::string::npos) << dlls;
  for (const auto& c : seen.Children) EXPECT_EQ(c.Text.find("SIMULATED"), std::string::npos) << c.Text;
  EXPECT_EQ(FindWindowA(kAboutClass, nullptr), nullptr);
}

TEST_F(Dialogs, AboutBoxWithSimulatedSensorsSaysSoInBothLanguages) {
  const struct {
    const char* language;
    std::string title;
    std::string line;
    const char* screenshot;
  } cases[] = {
      {"English", "About QRT4400X Plugin",
       "SIMULATED - The images come from the integrator's kit, not from an X-ray sensor.", "frmAbout_simulated_en"},
      {"German",
       "Info \xFC"
       "ber QRT4400X Plugin",
       "SIMULATED - Die Bilder stammen aus dem Integrator-Kit, nicht von einem R\xF6ntgensensor.",
       "frmAbout_simulated_de"},
  };
  for (const auto& c : cases) {
    TheLanguages().LoadLanguage(c.language);
    const AboutSeen seen = ShowAbout(c.title, false, c.screenshot, true);
    ASSERT_TRUE(seen.Found) << c.language;
    EXPECT_EQ(Text(seen.Children, "Static", 3), c.line);
    // The library that runs is named: the simulation from the kit's folder.
    const std::string dlls = Text(seen.Children, "Static", 5);
    EXPECT_NE(dlls.find("Kit\\TKRUSBSim.dll - "), std::string::npos) << dlls;
  }
}

TEST_F(Dialogs, AboutBoxTitleInGermanAndEscapeCloses) {
  TheLanguages().LoadLanguage("German");
  const AboutSeen seen = ShowAbout(
      "Info \xFC"
      "ber QRT4400X Plugin",
      true, "frmAbout_German");
  EXPECT_TRUE(seen.Found);
  EXPECT_EQ(FindWindowA(kAboutClass, nullptr), nullptr);
}

// The layouts are written for 96 dpi and scaled to the window's: at 144 dpi (150 %) the OK
// buttons are 132 x 39 pixels instead of 88 x 26.
TEST_F(Dialogs, MessageBoxAndAboutBoxAreLaidOutForTheScreensDpi) {
  struct Shown {
    const char* Language;
    const char* Message;
  };
  const Shown shown[] = {
      {"English", "Sensor 1 did not answer.\r\nCheck the cable and try again."},
      {"German",
       "Sensor 1 antwortet nicht.\r\nBitte das Kabel pr\xFC"
       "fen und es erneut versuchen."},
  };
  for (const Shown& s : shown) {
    TheLanguages().LoadLanguage(s.Language);
    const std::string title = std::string("Dpi test message ") + s.Language;
    ShowDlg(s.Message, title);
    HWND box = FindWindowA(kDlgBoxClass, title.c_str());
    ASSERT_NE(box, nullptr) << s.Language;
    const int dpi = win::DpiOf(box);
    // The program is dpi-aware: it sees the screen's resolution, not 96.
    if (ExpectedDpi()) EXPECT_EQ(dpi, ExpectedDpi());
    const SIZE ok = SizeOf(GetDlgItem(box, IDOK));
    EXPECT_EQ(ok.cx, MulDiv(88, dpi, 96)) << s.Language;
    EXPECT_EQ(ok.cy, MulDiv(26, dpi, 96)) << s.Language;
    // The text fits its label in the label's font.
    HWND label = Child(box, "Static", s.Message);
    ASSERT_NE(label, nullptr);
    RECT need = {0, 0, SizeOf(label).cx, 0};
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
    DrawTextA(dc, s.Message, -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    EXPECT_LE(need.right, SizeOf(label).cx) << s.Language;
    EXPECT_LE(need.bottom, SizeOf(label).cy) << s.Language;
    EXPECT_TRUE(KeepScreenshot(box, std::string("frmDlgBox_") + s.Language));
    PostMessageA(box, WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(box); }));
  }

  const AboutSeen about = ShowAbout(
      "Info \xFC"
      "ber QRT4400X Plugin",
      false, nullptr);
  ASSERT_TRUE(about.Found);
  if (ExpectedDpi()) EXPECT_EQ(about.Dpi, ExpectedDpi());
  EXPECT_EQ(about.Client.cx, MulDiv(420, about.Dpi, 96));
  EXPECT_EQ(about.Client.cy, MulDiv(250, about.Dpi, 96));
  EXPECT_EQ(about.Ok.cx, MulDiv(88, about.Dpi, 96));
  EXPECT_EQ(about.Ok.cy, MulDiv(26, about.Dpi, 96));
}

// A dpi change (a move to a monitor of another scale) puts the box where the system suggests and
// lays it out again for its dpi; a message without a rectangle (anyone can send one) moves
// nothing.
TEST_F(Dialogs, MessageBoxTakesTheSuggestedPlaceOfADpiChange) {
  ShowDlg("Moved to another monitor.", "Dpi change message");
  HWND box = FindWindowA(kDlgBoxClass, "Dpi change message");
  ASSERT_NE(box, nullptr);
  RECT before = {};
  GetWindowRect(box, &before);
  const SIZE laidOut = SizeOf(box);
  const SIZE ok = SizeOf(GetDlgItem(box, IDOK));

  SendMessageA(box, WM_DPICHANGED, MAKEWPARAM(96, 96), 0);
  RECT after = {};
  GetWindowRect(box, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);

  // The suggestion is half as large again; the box keeps the size its layout needs at its dpi.
  RECT suggested = {50, 60, 50 + laidOut.cx * 3 / 2, 60 + laidOut.cy * 3 / 2};
  SendMessageA(box, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  GetWindowRect(box, &after);
  EXPECT_EQ(after.left, 50);
  EXPECT_EQ(after.top, 60);
  EXPECT_EQ(SizeOf(box).cx, laidOut.cx);
  EXPECT_EQ(SizeOf(box).cy, laidOut.cy);
  EXPECT_EQ(SizeOf(GetDlgItem(box, IDOK)).cx, ok.cx);
  EXPECT_EQ(Text(ChildTexts(box), "Static"), "Moved to another monitor.");
  PostMessageA(box, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(box); }));
}

TEST_F(Dialogs, LibraryInfoKeepsItsDesignTextWithoutLibraries) {
  EXPECT_EQ(LibraryInfo(FreshTempFolder("qx_about_empty")), kNoLibraries);
}

TEST_F(Dialogs, TimedMessageGoesAwayAfterItsDisplayTime) {
  HWND owner = nullptr;
  service_->TimedMessage("Log to file: C:\\x.TXT", "Timed caption", 1, owner, 300);
  HWND w = FindWindowA(dialog::kTimedMessageClass, "Timed caption");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(KeepScreenshot(w, "TimedMessage"));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(w); }));

  service_->TimedMessage("stays", "Long caption", 1, owner, 600000);
  w = FindWindowA(dialog::kTimedMessageClass, "Long caption");
  ASSERT_NE(w, nullptr);
  service_.reset();  // the service closes what is still open
  Ui().Dialogs = nullptr;
  EXPECT_FALSE(IsWindow(w));
}

}  // namespace
}  // namespace qx::config
