// The setup dialog and sensors plugged in and pulled out, end to end: the real plug-in with the
// simulated sensors, the test playing the host, driving the simulation and playing the system's
// device-change broadcasts from processes of its own.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "plugin/config/frmAbout.h"
#include "plugin/config/frmSetup.h"
#include "plugin/protocol/protocol_types.h"
#include "sensor_usb/sim/sim_remote.h"
#include "tests/config/win_helpers.h"
#include "tests/e2e/plugin_fixture.h"

namespace qx::testing {
namespace {

using config::testing::KeepScreenshot;

constexpr WPARAM kDeviceArrival = 0x8000;
constexpr WPARAM kDeviceRemoveComplete = 0x8004;

class SetupAndDevices : public PluginTest {
 protected:
  void SetUp() override {
    SetPluginOption("Simulate", "1");
    SetPluginOption("Visible", "0");
    PluginTest::SetUp();
  }
  void TearDown() override {
    PluginTest::TearDown();
    RemovePluginOption("Simulate");
    RemovePluginOption("Visible");
  }

  void Command(std::int32_t code, std::uint32_t value) { ASSERT_EQ(host->Send4(code, value), -1); }
  void HostCommand(std::int32_t code) { Command(code, H32(host->Window())); }
  void Arm() {
    Command(cmd::ActivateCapture, 1);
    ASSERT_TRUE(WaitForStatus("32 Ready for exposure!"));
    ASSERT_EQ(NextStatus(), "64");
  }
  static bool Sim(const std::string& command) { return tkr::sim::SendSimulatorCommand(command.c_str()); }
  // The system's broadcast about the sensor's device interface, sent to the hidden window that
  // owns the plug-in's main window; the window's answer.
  std::optional<DWORD> Broadcast(WPARAM event, const char* record = "sensor") {
    HWND owner = GetWindow(host->PluginWindow(), GW_OWNER);
    return RunToEnd("device_sender.exe", std::to_string(H32(owner)) + " " + std::to_string(event) + " " + record);
  }
  // The number of sensors the plug-in reports.
  std::string SensorCount() {
    host::Received r;
    HostCommand(cmd::GetSensorCount);
    if (!host->WaitForKind("count", kReplyTimeoutMs, &r)) return "<none>";
    return r.Record.Field("count");
  }
  bool CapabilitiesSent() { return host->WaitForKind("caps", kReplyTimeoutMs); }
  // The status records' dialog flag, waiting for the first that has `flag`.
  bool WaitForSetupFlag(const char* flag) {
    return host->WaitFor(
        [flag](const host::Received& r) {
          return (r.Record.Kind == "status" || r.Record.Kind == "exstatus") && r.Record.Field("dlg") == flag;
        },
        kReplyTimeoutMs);
  }
  // The setup dialog once it shows (it is made hidden and filled first).
  HWND SetupDialog() {
    HWND dialog = WaitForPluginWindow(config::kSetupClass, "");
    if (!dialog || !host->PumpUntil([&] { return IsWindowVisible(dialog) != FALSE; }, kReplyTimeoutMs)) return nullptr;
    host->Pump(300);  // drawn
    return dialog;
  }
  void Click(HWND dialog, int control) { PostMessageA(GetDlgItem(dialog, control), BM_CLICK, 0, 0); }
};

TEST_F(SetupAndDevices, ASensorPulledOutAndPluggedInAgainIsReportedAndArmed) {
  Handshake();
  Arm();
  host->Inbox().clear();
  ASSERT_TRUE(Sim("clear"));
  EXPECT_EQ(Broadcast(kDeviceRemoveComplete), std::optional<DWORD>(0));
  EXPECT_TRUE(CapabilitiesSent());  // after the rebuild
  EXPECT_EQ(SensorCount(), "0");

  ASSERT_TRUE(Sim("add 4002 1"));
  EXPECT_EQ(Broadcast(kDeviceArrival), std::optional<DWORD>(0));
  EXPECT_TRUE(CapabilitiesSent());
  EXPECT_TRUE(WaitForStatus("32 Activating"));
  EXPECT_TRUE(WaitForStatus("64"));
  EXPECT_EQ(SensorCount(), "1");
}

TEST_F(SetupAndDevices, AUsbSticksVolumeAndInterfaceChangeNothing) {
  Handshake();
  Arm();
  host->Inbox().clear();
  EXPECT_EQ(Broadcast(kDeviceArrival, "disk"), std::optional<DWORD>(0));
  EXPECT_EQ(Broadcast(kDeviceArrival, "volume-e"), std::optional<DWORD>(0));
  EXPECT_EQ(Broadcast(kDeviceRemoveComplete, "volume-e"), std::optional<DWORD>(0));
  EXPECT_EQ(Broadcast(kDeviceRemoveComplete, "disk"), std::optional<DWORD>(0));
  // A re-initialisation would start within 250 ms and report the capabilities and a stop; the
  // window is generous (a slow machine can only miss a fault here, never invent one).
  host->Pump(2000);
  for (const auto& r : host->Inbox()) EXPECT_NE(r.Record.Kind, "caps");
  host->Inbox().clear();
  HostCommand(cmd::GetStatus);
  EXPECT_EQ(NextStatus(), "64");  // still armed
}

TEST_F(SetupAndDevices, ASensorPulledOutWhileItsImageIsSentIsDroppedOnlyAfterTheImageArrived) {
  Handshake();
  Arm();
  host->Inbox().clear();
  std::vector<std::string> order;  // record kinds as they reach the host
  host->OnReceive([&](const host::Received& r) { order.push_back(r.Record.Kind); });
  bool pulled = false;
  host->HoldReply(cmd::ImageCapturedEx, 3000, [&] {
    // The plug-in waits inside the image send: the sensor goes now.
    pulled = Sim("clear") && Broadcast(kDeviceRemoveComplete) == std::optional<DWORD>(0);
    order.push_back("pulled");
  });
  ASSERT_TRUE(Sim("expose 4001"));
  ASSERT_TRUE(host->WaitForKind("image", 60000));
  EXPECT_TRUE(pulled);
  EXPECT_TRUE(CapabilitiesSent());
  EXPECT_EQ(SensorCount(), "0");
  host->OnReceive(nullptr);
  // The rebuild came after the image was delivered, never in the middle of it.
  const auto image = std::find(order.begin(), order.end(), "image");
  const auto caps = std::find(order.begin(), order.end(), "caps");
  ASSERT_NE(image, order.end());
  ASSERT_NE(caps, order.end());
  EXPECT_LT(image - order.begin(), caps - order.begin());
  EXPECT_LT(std::find(order.begin(), order.end(), "pulled") - order.begin(), caps - order.begin());
}

TEST_F(SetupAndDevices, WithCaptureDisabledANewSensorIsListedAndReportedButNotArmed) {
  Handshake();
  ASSERT_EQ(host->SendSettingsText("CAD"), -1);
  ASSERT_TRUE(Sim("add 4002 0"));
  EXPECT_EQ(Broadcast(kDeviceArrival), std::optional<DWORD>(0));
  EXPECT_TRUE(CapabilitiesSent());
  EXPECT_EQ(SensorCount(), "2");
  host->Inbox().clear();
  HostCommand(cmd::GetStatus);
  EXPECT_EQ(NextStatus(), "16");
}

TEST_F(SetupAndDevices, TheSetupDialogShowsAndCancelArmsTheSensorAgainUnchanged) {
  Handshake();
  Arm();
  HostCommand(cmd::ActivateSetup);
  HWND dialog = SetupDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(WaitForSetupFlag("1"));  // the host sees the setup active
  EXPECT_TRUE(KeepScreenshot(dialog, "frmSetup_plugin_en"));
  // The About box says that the sensors are simulated.
  Click(dialog, config::AboutButton);
  HWND about = WaitForPluginWindow(config::kAboutClass, "SIMULATED - ");
  ASSERT_NE(about, nullptr);
  host->Pump(300);  // drawn
  EXPECT_TRUE(KeepScreenshot(about, "frmAbout_plugin_simulated_en"));
  PostMessageA(about, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(host->PumpUntil([&] { return !IsWindowVisible(about); }, kReplyTimeoutMs));
  HostCommand(cmd::ActivateSetup);  // a second setup meanwhile is refused
  Click(dialog, config::CancelButton);
  EXPECT_TRUE(WaitForSetupFlag("0"));
  EXPECT_TRUE(WaitForStatus("64"));  // the one sensor is armed again
  EXPECT_EQ(FindWindowA(config::kSetupClass, nullptr), nullptr);
  EXPECT_FALSE(IsWindowVisible(host->PluginWindow()));
}

TEST_F(SetupAndDevices, ASavedRawImageImportedFromTheSetupReachesTheHost) {
  // A raw file as the sensor writes them: the name gives date, time, width and height.
  const auto path = std::filesystem::temp_directory_path() / "20261212_101010_200_160.raw";
  {
    std::ofstream out(path, std::ios::binary);
    for (std::uint32_t i = 0; i < 200 * 160; ++i) {
      const std::uint16_t v = static_cast<std::uint16_t>(700 + (i * 13) % 2000);
      out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8));
    }
  }
  Handshake();
  HostCommand(cmd::ActivateSetup);
  HWND dialog = SetupDialog();
  ASSERT_NE(dialog, nullptr);
  Click(dialog, config::BrowseButton1);
  HWND files = WaitForPluginWindow("#32770", "");
  ASSERT_NE(files, nullptr);
  ASSERT_TRUE(host->PumpUntil([&] { return IsWindowVisible(files) != FALSE; }, kReplyTimeoutMs));
  HWND name = GetDlgItem(files, 0x47C);  // the file name box
  if (!name) name = GetDlgItem(files, 0x480);
  ASSERT_NE(name, nullptr);
  const std::string full = path.string();
  SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(full.c_str()));
  PostMessageA(files, WM_COMMAND, IDOK, 0);
  host::Received image;
  ASSERT_TRUE(host->WaitForKind("image", 60000, &image));  // while the dialog is still open
  EXPECT_EQ(image.Record.Field("width"), "200");
  Click(dialog, config::CancelButton);
  EXPECT_TRUE(WaitForSetupFlag("0"));
  std::filesystem::remove(path);
}

TEST_F(SetupAndDevices, OkWithTheWindowMadeVisibleShowsItAtOnceInGerman) {
  Handshake();
  ASSERT_EQ(host->SendSettingsText("LAN:German"), -1);
  HostCommand(cmd::ActivateSetup);
  HWND dialog = SetupDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(KeepScreenshot(dialog, "frmSetup_plugin_de"));
  Click(dialog, config::chkVisible);
  Click(dialog, config::OKButton);
  EXPECT_TRUE(WaitForSetupFlag("0"));
  HWND plugin = host->PluginWindow();
  EXPECT_TRUE(host->PumpUntil([&] { return IsWindowVisible(plugin) != FALSE; }, kReplyTimeoutMs));
  // No longer inside the host's window: the owner went back to the desktop.
  HWND owner = GetWindow(plugin, GW_OWNER);
  EXPECT_EQ(GetAncestor(owner, GA_PARENT), GetDesktopWindow());
  EXPECT_TRUE(WaitForStatus("64"));
  EXPECT_TRUE(KeepScreenshot(plugin, "frmMain_after_setup_de"));
}

}  // namespace
}  // namespace qx::testing
