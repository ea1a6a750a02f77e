// Closes that reach the plug-in while it waits (inside a send to the host, inside a message box
// that waits for the user) release nothing at once: the plug-in unloads afterwards, in order,
// and the program ends normally instead of crashing.
#include "plugin/protocol/protocol_types.h"
#include "tests/e2e/plugin_fixture.h"

namespace qx::testing {
namespace {

using host::Received;

class Lifetime : public PluginTest {
 protected:
  // Sends WM_CLOSE to the plug-in from a process of its own; true once the plug-in handled it.
  bool CloseFromAnotherProgram() {
    const auto code =
        RunToEnd("send_message.exe", std::to_string(H32(host->PluginWindow())) + " " + std::to_string(WM_CLOSE));
    return code && *code == 0;
  }
};

TEST_F(Lifetime, ACloseWhileThePlugInWaitsInASendToTheHostUnloadsItAfterwards) {
  Handshake();
  // The host holds its answer to the information record: the plug-in waits inside its send,
  // and meanwhile another program closes its window.
  bool closedDuringSend = false;
  bool unloadedDuringSend = false;
  host->OnReceive([&](const Received& r) {
    if (r.Code != cmd::GetInformation || closedDuringSend) return;
    closedDuringSend = CloseFromAnotherProgram();
    // Nothing of the unload may have happened yet: the plug-in is still inside its send.
    for (const auto& seen : host->Inbox()) unloadedDuringSend |= seen.Record.Field("status") == "0";
  });
  ASSERT_EQ(host->Send4(cmd::GetInformation, H32(host->Window())), -1);
  ASSERT_TRUE(host->WaitForKind("info", kReplyTimeoutMs));
  EXPECT_TRUE(closedDuringSend);
  EXPECT_FALSE(unloadedDuringSend);
  // Once the send has returned, the plug-in tells the host it is gone and ends normally.
  EXPECT_TRUE(WaitForStatus("0"));
  EXPECT_EQ(WaitForPluginExit(), std::optional<DWORD>(0));
  EXPECT_TRUE(WaitForTrace("clsPlugin: Class_Terminate"));
}

TEST_F(Lifetime, ACloseWhileAMessageBoxWaitsForTheUserEndsThePlugInCleanly) {
  Handshake();
  EXPECT_EQ(host->Send4(cmd::ActivateCapture, 1), -1);  // no sensors: a message box says so
  ASSERT_NE(WaitForPluginMessageBox("No sensors attached!"), nullptr);
  ASSERT_TRUE(CloseFromAnotherProgram());
  EXPECT_EQ(WaitForPluginExit(), std::optional<DWORD>(0));
  EXPECT_TRUE(WaitForTrace("clsPlugin: Class_Terminate"));
}

TEST_F(Lifetime, AShutdownWhileAMessageDialogIsOpenEndsThePlugInCleanly) {
  Handshake();
  // A second InitializePlugin is refused with a trace; ActivateCapture without sensors shows a
  // message box; the host's shutdown arrives while it is open.
  EXPECT_EQ(host->Send4(cmd::ActivateCapture, 1), -1);
  ASSERT_NE(WaitForPluginMessageBox("No sensors attached!"), nullptr);
  ASSERT_EQ(host->Send4(cmd::ShutdownPlugin, H32(host->Window())), -1);
  EXPECT_EQ(WaitForPluginExit(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace qx::testing
