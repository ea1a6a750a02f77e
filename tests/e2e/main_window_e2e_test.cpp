// The visible main window as a technician sees it, in English and German: idle, armed, and with
// its pop-up menu open. Screenshots go to the build tree's test-artifacts folder.
#include "common/win/dpi.h"
#include "plugin/protocol/protocol_types.h"
#include "tests/config/win_helpers.h"
#include "tests/e2e/plugin_fixture.h"

namespace qx::testing {
namespace {

using config::testing::KeepScreenshot;
using config::testing::KeepScreenshotOfArea;

class MainWindow : public PluginTest {
 protected:
  void SetUp() override {
    SetPluginOption("Visible", "1");
    SetPluginOption("Simulate", "1");
    PluginTest::SetUp();
  }
  void TearDown() override {
    PluginTest::TearDown();
    RemovePluginOption("Visible");
    RemovePluginOption("Simulate");
  }
  static BOOL CALLBACK FindStatic(HWND child, LPARAM p) {
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") != 0) return TRUE;
    *reinterpret_cast<HWND*>(p) = child;
    return FALSE;
  }
  std::string StatusLine() {
    HWND line = nullptr;
    EnumChildWindows(host->PluginWindow(), &FindStatic, reinterpret_cast<LPARAM>(&line));
    return line ? config::testing::WindowText(line) : std::string("<none>");
  }
  bool WaitForStatusLine(const std::string& text) {
    return host->PumpUntil([&] { return StatusLine() == text; }, kReplyTimeoutMs);
  }
  // Opens the pop-up menu with a right click on the window, keeps a screenshot of window and
  // menu, and closes the menu again; false when no menu showed. (Wine's menus live in their
  // process: their items cannot be read from here. Which items the status enables is tested
  // natively; the screenshots show it.)
  bool PopUpMenu(const std::string& screenshot) {
    HWND plugin = host->PluginWindow();
    PostMessageA(plugin, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(120, 80));
    HWND menuWindow = nullptr;
    host->PumpUntil(
        [&] {
          menuWindow = FindWindowA("#32768", nullptr);
          return menuWindow != nullptr && IsWindowVisible(menuWindow);
        },
        kReplyTimeoutMs);
    if (!menuWindow) return false;
    host->Pump(300);  // drawn
    RECT a, b, both;
    GetWindowRect(plugin, &a);
    GetWindowRect(menuWindow, &b);
    UnionRect(&both, &a, &b);
    KeepScreenshotOfArea(both, config::testing::ScreenshotName(plugin, screenshot));
    PostMessageA(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(plugin, WM_CANCELMODE, 0, 0);
    host->PumpUntil(
        [] { return FindWindowA("#32768", nullptr) == nullptr || !IsWindowVisible(FindWindowA("#32768", nullptr)); },
        kReplyTimeoutMs);
    return true;
  }
};

TEST_F(MainWindow, IdleArmedAndItsMenuInEnglishAndGerman) {
  Handshake();
  HWND plugin = host->PluginWindow();
  ASSERT_TRUE(IsWindowVisible(plugin));
  // The simulated sensor says so on the status line, whatever the status.
  ASSERT_TRUE(WaitForStatusLine("SIMULATED - Idle"));
  EXPECT_TRUE(KeepScreenshot(plugin, "frmMain_idle_en"));
  // Laid out for its monitor's dpi (144 in the run on a 150 % screen): 440 x 300 pixels at 96.
  const int dpi = win::DpiOf(plugin);
  if (config::testing::ExpectedDpi()) EXPECT_EQ(dpi, config::testing::ExpectedDpi());
  RECT frame, button;
  GetWindowRect(plugin, &frame);
  GetWindowRect(GetWindow(plugin, GW_CHILD), &button);
  EXPECT_EQ(frame.right - frame.left, MulDiv(440, dpi, 96));
  EXPECT_EQ(frame.bottom - frame.top, MulDiv(300, dpi, 96));
  EXPECT_EQ(button.bottom - button.top, MulDiv(26, dpi, 96));
  EXPECT_TRUE(PopUpMenu("frmMain_menu_idle_en"));

  ASSERT_EQ(host->Send4(cmd::ActivateCapture, 1), -1);
  ASSERT_TRUE(WaitForStatus("64"));
  EXPECT_EQ(StatusLine().rfind("SIMULATED - ", 0), 0u) << StatusLine();
  EXPECT_EQ(config::testing::WindowText(plugin), "SIMULATED - QRT4400X Plugin");
  EXPECT_TRUE(KeepScreenshot(plugin, "frmMain_armed_en"));
  EXPECT_TRUE(PopUpMenu("frmMain_menu_armed_en"));

  ASSERT_EQ(host->SendSettingsText("LAN:German"), -1);
  EXPECT_TRUE(PopUpMenu("frmMain_menu_armed_de"));
  EXPECT_TRUE(KeepScreenshot(plugin, "frmMain_armed_de"));
  ASSERT_EQ(host->Send4(cmd::StopCapture, H32(host->Window())), -1);
  ASSERT_TRUE(WaitForStatus("16"));
  ASSERT_TRUE(WaitForStatusLine("SIMULATED - Bereit"));
  EXPECT_TRUE(KeepScreenshot(plugin, "frmMain_idle_de"));
}

}  // namespace
}  // namespace qx::testing
