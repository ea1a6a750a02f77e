// The plug-in with its settings, sensor list and debug log, end to end: with the simulation
// setting on, the host's sensor count and sensor information come from the simulated sensor,
// and the debug log file holds the session.
#include <fstream>
#include <sstream>

#include "tests/e2e/plugin_fixture.h"
#include "plugin/protocol/protocol_types.h"

namespace qx::testing {
namespace {

using host::Received;

// Opens in binary mode so the log's "\r\n" line ends reach the caller unchanged; a file that
// cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// EnumChildWindows callback: `p` points at an HWND that receives the first child whose class is
// "Button" (case ignored); returning FALSE stops the enumeration there, so later buttons never
// overwrite it.
BOOL CALLBACK FindFirstButton(HWND child, LPARAM p) {
  char cls[32] = {};
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "Button") != 0) return TRUE;
  *reinterpret_cast<HWND*>(p) = child;
  return FALSE;
}

// WM_GETTEXT is given the buffer size, so captions longer than 255 characters come back cut short,
// and the zeroed buffer makes an empty caption an empty string.
std::string Caption(HWND w) {
  char text[256] = {};
  SendMessageA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

class VisiblePlugin : public PluginTest {
 protected:
  // The option must be in the registry before the base SetUp starts the plug-in process.
  void SetUp() override {
    SetPluginOption("Visible", "1");
    PluginTest::SetUp();
  }
  void TearDown() override {
    // Removed only after the base TearDown has ended the plug-in, so the setting does not leak
    // into later tests that share the same Options key.
    PluginTest::TearDown();
    RemovePluginOption("Visible");
  }
};

// The host's language setting reaches the visible main window: German, a language without a
// file (English instead), and the translators' mode that shows the text numbers.
TEST_F(VisiblePlugin, HostLanguageSettingTranslatesTheMainWindow) {
  Handshake();
  HWND plugin = host->PluginWindow();
  ASSERT_TRUE(IsWindowVisible(plugin));
  HWND first = nullptr;
  EnumChildWindows(plugin, &FindFirstButton, reinterpret_cast<LPARAM>(&first));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Caption(first), "Default");

  // Steps run in order, each starting from the window the previous one left: for example
  // "LAN:Klingon" after German must bring "Default" back, and the last step returns the window to
  // English.
  const struct {
    const char* setting;
    const char* caption;
  } steps[] = {{"LAN:German", "Standard"},
               {"LAN:Klingon", "Default"},
               {"TRA:German", "1020* Standard"},
               {"LAN:English", "Default"}};
  for (const auto& step : steps) {
    // A settings text that the plug-in accepts is answered with -1.
    EXPECT_EQ(host->SendSettingsText(step.setting), -1);
    // The caption changes asynchronously, so the host keeps pumping its messages while it polls;
    // on timeout the message shows the caption actually reached.
    EXPECT_TRUE(host->PumpUntil([&] { return Caption(first) == step.caption; }, kReplyTimeoutMs))
        << step.setting << " gave " << Caption(first);
  }
}

class SimulatedSensorPlugin : public PluginTest {
 protected:
  void SetUp() override {
    // Both options are written before the base SetUp starts the plug-in process.
    SetPluginOption("Simulate", "1");
    SetPluginOption("DebugLog", "1");
    PluginTest::SetUp();
  }
  void TearDown() override {
    PluginTest::TearDown();
    RemovePluginOption("Simulate");
    RemovePluginOption("DebugLog");
  }
};

TEST_F(SimulatedSensorPlugin, HostSeesTheSimulatedSensorAndTheSessionIsLogged) {
  Handshake();
  Received r;
  host->Send4(cmd::GetSensorCount, H32(host->Window()));
  ASSERT_TRUE(host->WaitForKind("count", kReplyTimeoutMs, &r));
  EXPECT_EQ(r.Record.Field("count"), "1");

  // With one simulated sensor, index 1 is asked for here, while a plug-in without sensors is asked
  // for index 0.
  host->Send4(cmd::GetSensorInformation, 1);
  ASSERT_TRUE(host->WaitForKind("sensorinfo", kReplyTimeoutMs, &r));
  EXPECT_EQ(r.Record.Field("description"), "0 Q44004 4001 SIMULATED");
  EXPECT_EQ(r.Record.Field("ident"), "Q44004 / 4001 SIMULATED");

  // The status box is the plug-in's Edit control, read across processes with WM_GETTEXT.
  const std::string box = StatusBox(host->PluginWindow());
  EXPECT_NE(box.find("Added device: 0 Q44004 4001, CAL: NO\r\n"), std::string::npos) << box;
  const std::size_t at = box.find("Log to file: ");
  ASSERT_NE(at, std::string::npos) << box;
  // 13 is the length of "Log to file: "; the path runs from after it up to the next "\r\n".
  const std::string path = box.substr(at + 13, box.find("\r\n", at) - at - 13);
  EXPECT_NE(path.find("QRT4400X_DebugLog_"), std::string::npos) << path;

  // The plug-in is shut down and waited for before the log is read, so the session's last line, ":
  // Shut down", is already in the file.
  ASSERT_EQ(host->Send4(cmd::ShutdownPlugin, H32(host->Window())), -1);
  ASSERT_TRUE(host->WaitFor([](const Received& x) { return x.Record.Field("status") == "0"; }, kReplyTimeoutMs));
  EXPECT_EQ(plugin->WaitForExit(kReplyTimeoutMs), std::optional<DWORD>(0));

  const std::string file = ReadAll(path);
  // rfind takes the last header, so sessions left in the same file by earlier runs are ignored.
  const std::size_t header = file.rfind("QRT4400X Plugin 1.0.1 Debug log session ");
  ASSERT_NE(header, std::string::npos) << file;
  const std::string session = file.substr(header);
  EXPECT_NE(session.find(": Added device: 0 Q44004 4001, CAL: NO\r\n"), std::string::npos) << session;
  // 13 is the length of ": Shut down\r\n"; the session must end with exactly that line.
  EXPECT_EQ(session.substr(session.size() - 13), ": Shut down\r\n") << session;
}

}  // namespace
}  // namespace qx::testing
