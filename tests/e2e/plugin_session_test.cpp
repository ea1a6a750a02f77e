// The plug-in program and the reference host, end to end, under the window system.
#include <cstring>

#include "tests/e2e/plugin_fixture.h"
#include "plugin/protocol/protocol_types.h"
#include "plugin/protocol/settings_block.h"

namespace qx::testing {
namespace {

using host::Received;

// Prefix of every error trace the plug-in writes for a refused request.
const std::string kErr = "Error:clsPlugin";

TEST_F(PluginTest, FullSessionAnswersEveryRequestAndShutsDown) {
  Handshake();
  // The plug-in reports Idle to the host once, right after initialisation.
  EXPECT_TRUE(WaitForTrace("XrayIfc:SendStatus(changed):Idle result=1"));

  Received r;
  ASSERT_EQ(host->Send4(cmd::GetInformation, H32(host->Window())), -1);
  ASSERT_TRUE(host->WaitForKind("info", kReplyTimeoutMs, &r));
  EXPECT_TRUE(r.Record.Valid);
  EXPECT_EQ(r.Record.Field("f1"), "1");
  EXPECT_EQ(r.Record.Field("f2"), "16");
  EXPECT_EQ(r.Record.Field("description"), "QRT4400X Plugin ver: 1.0(.1)");
  // The information record names the running program in the test's own folder.
  EXPECT_EQ(r.Record.Field("path"), ProgramFolder() + "\\QRT4400XPlugin.exe");
  EXPECT_EQ(r.Sender, host->PluginWindow());

  host->Send4(cmd::GetCapabilities, H32(host->Window()));
  ASSERT_TRUE(host->WaitForKind("caps", kReplyTimeoutMs, &r));
  // The capabilities record is exactly 20 bytes.
  EXPECT_EQ(r.Bytes.size(), 20u);
  EXPECT_EQ(r.Record.Field("flags"), "110110");

  host->Send4(cmd::GetSensorCount, H32(host->Window()));
  ASSERT_TRUE(host->WaitForKind("count", kReplyTimeoutMs, &r));
  EXPECT_EQ(r.Record.Field("count"), "0");

  // Without sensors, index 0 still gets a full 220-byte record that says so.
  host->Send4(cmd::GetSensorInformation, 0);
  ASSERT_TRUE(host->WaitForKind("sensorinfo", kReplyTimeoutMs, &r));
  EXPECT_EQ(r.Bytes.size(), 220u);
  EXPECT_EQ(r.Record.Field("sensor"), "0");
  EXPECT_EQ(r.Record.Field("nonzero"), "0");
  EXPECT_EQ(r.Record.Field("description"), "No sensors attached!");
  EXPECT_EQ(r.Record.Field("ident"), "- / -");
  EXPECT_EQ(r.Record.Field("manufacturer"), "Tenkura");

  EXPECT_EQ(host->SendSettingsText("LAN:English"), -1);

  ASSERT_EQ(host->Send4(cmd::ShutdownPlugin, H32(host->Window())), -1);
  ASSERT_TRUE(host->WaitFor([](const Received& x) { return x.Record.Field("status") == "0"; }, kReplyTimeoutMs));
  EXPECT_EQ(plugin->WaitForExit(kReplyTimeoutMs), std::optional<DWORD>(0));
  EXPECT_TRUE(WaitForTrace("clsPlugin: Class_Terminate"));
}

TEST_F(PluginTest, InitializeWithoutAWindowIsRefused) {
  // 0x1234 is not a window handle, so initialisation is refused and the send returns 0; a payload
  // with no data is refused too.
  EXPECT_EQ(host->Send4(cmd::InitializePlugin, 0x1234), 0);
  EXPECT_TRUE(WaitForTrace(kErr + ":invalid window handle in: clsPlugin.InitializePlugin command"));
  EXPECT_EQ(host->Send(cmd::InitializePlugin, nullptr, 0), 0);

  // Still not initialised: a command is refused, and a proper handshake still works.
  host->Send4(cmd::GetSensorCount, H32(host->Window()));
  // The trace shows the refused handle in decimal.
  EXPECT_TRUE(WaitForTrace(kErr + ":invalid wParam(" + std::to_string(H32(host->Window())) +
                           ")(window handle) GetSensorCount(30)"));
  Handshake();
}

TEST_F(PluginTest, CommandFromAnotherWindowIsRefused) {
  Handshake();
  const std::uint32_t other = H32(GetDesktopWindow());
  // The payload names the desktop window instead of the host window that initialised the plug-in.
  EXPECT_EQ(host->Send(cmd::GetStatus, &other, 4, GetDesktopWindow()), 0);
  EXPECT_TRUE(WaitForTrace(kErr + ":invalid caller (wParam <> mvarQX2hWnd)"));
}

TEST_F(PluginTest, TwoByteGetStatusIsQueuedButNotAnswered) {
  Handshake();
  const std::uint16_t shortPayload = 1;
  // A 2-byte payload is accepted (-1) but cannot hold a window handle.
  EXPECT_EQ(host->Send(cmd::GetStatus, &shortPayload, 2), -1);
  host->Send4(cmd::GetSensorCount, H32(host->Window()));
  // Commands are handled in order: the count arrives first only if the status never came.
  Received first;
  // The first record of any kind is taken: if the short GetStatus had been answered, a status
  // would come before the count.
  ASSERT_TRUE(host->WaitFor([](const Received&) { return true; }, kReplyTimeoutMs, &first));
  EXPECT_EQ(first.Record.Kind, "count");
  EXPECT_TRUE(WaitForTrace(kErr + ":invalid data-size, GetStatus(6)"));
}

TEST_F(PluginTest, ActivateCaptureWithoutSensorsKeepsNoSensorsAttached) {
  Handshake();
  // The value passed with ActivateCapture is 3 here; without sensors the status stays 0.
  EXPECT_EQ(host->Send4(cmd::ActivateCapture, 3), -1);
  Received r;
  ASSERT_TRUE(host->WaitForKind("exstatus", kReplyTimeoutMs, &r));
  EXPECT_EQ(r.Record.Field("status"), "0");
  EXPECT_EQ(r.Record.Field("text"), "No sensors attached!");
  // The user is told too; the host is never told "Active" for a sensor that is not there.
  HWND box = WaitForPluginMessageBox("No sensors attached!");
  ASSERT_NE(box, nullptr);
  // The box is closed so the plug-in's thread can go on to answer GetStatus.
  PostMessageA(box, WM_CLOSE, 0, 0);
  host->Send4(cmd::GetStatus, H32(host->Window()));
  ASSERT_TRUE(host->WaitFor([](const Received& x) { return x.Record.Field("status") != ""; }, kReplyTimeoutMs, &r));
  EXPECT_EQ(r.Record.Field("status"), "0");
}

TEST_F(PluginTest, HostileMessagesChangeNothing) {
  Handshake();
  const std::uint32_t self = H32(host->Window());
  // 9 is not one of the plug-in's commands, so the send returns 0.
  EXPECT_EQ(host->Send4(9, self), 0);
  EXPECT_TRUE(WaitForTrace(kErr + ":Unknown command(dwData): 9 cbData=4"));
  EXPECT_EQ(host->Send(cmd::GetStatus, nullptr, 4), -1);  // a size without data: nothing arrives
  EXPECT_TRUE(WaitForTrace(kErr + ":invalid data-size, GetStatus(6)"));

  std::vector<std::uint8_t> block(SettingsBlockSize("CAE"));
  WriteSettingsBlock("CAE", block.data());
  // Byte 8 is set to claim a text length of 200, far past the block's end.
  block[8] = 200;  // claims far more text than it carries
  EXPECT_EQ(host->Send(cmd::SetSettings, block.data(), static_cast<DWORD>(block.size())), -1);
  EXPECT_TRUE(WaitForTrace(kErr + ":Retrieving string-settings when received:SetSettings(12)"));
  // Byte 8 back to 4, and byte 4 set to 1, which the plug-in refuses as stream settings.
  block[8] = 4;
  block[4] = 1;
  host->Send(cmd::SetSettings, block.data(), static_cast<DWORD>(block.size()));
  EXPECT_TRUE(WaitForTrace(kErr + ":Stream-settings are unsupported when received:SetSettings(12)"));
  // 70000 bytes of 'A' are refused with the same trace as the overlong text.
  const std::vector<std::uint8_t> big(70000, 0x41);
  EXPECT_EQ(host->Send(cmd::SetSettings, big.data(), static_cast<DWORD>(big.size())), -1);
  EXPECT_TRUE(WaitForTrace(kErr + ":Retrieving string-settings when received:SetSettings(12)"));

  // The connection is as it was.
  host->Send4(cmd::GetStatus, self);
  Received r;
  ASSERT_TRUE(host->WaitForKind("status", kReplyTimeoutMs, &r));
  EXPECT_EQ(r.Record.Field("status"), "16");
}

TEST_F(PluginTest, SecondInstanceEndsAtOnce) {
  Handshake();
  // A second copy of the program started while the first runs exits with code 0, and the first
  // keeps answering.
  ChildProcess second;
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.WaitForExit(kReplyTimeoutMs), std::optional<DWORD>(0));
  host->Send4(cmd::GetSensorCount, H32(host->Window()));
  EXPECT_TRUE(host->WaitForKind("count", kReplyTimeoutMs));
}

}  // namespace
}  // namespace qx::testing
