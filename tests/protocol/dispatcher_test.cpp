/*
 * Drives clsPlugin's window procedure through a FakePort and checks how copy-data commands are
 * taken, queued, handled and answered. Send wraps a payload in a CopyDataView and delivers it as
 * kWmCopyData from a sender window. A command taken into the queue returns -1 and posts a work
 * signal. Pump replays each signal as the registered message, which is when the command is handled
 * and its reply sent. Initialize completes the handshake and then empties the port's records, so
 * later expectations see only what the test itself causes. RecordingEvents stands in for the
 * controller.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/protocol/fake_port.h"
#include "plugin/protocol/clsPlugin.h"
#include "plugin/protocol/names.h"
#include "plugin/protocol/settings_block.h"

namespace qx {
namespace {

using testing::FakePort;

// Handles 0x100, 0x200 and 0x300 are the windows FakePort reports as existing by default; any
// other value fails IsWindow.
constexpr WindowHandle kPlugin = 0x100;
constexpr WindowHandle kHost = 0x200;
constexpr WindowHandle kOther = 0x300;
// Used both as the enumeration message from the host and as the work signal the plug-in replays to
// itself.
constexpr std::uint32_t kRegistered = 0xC123;

// Appends each raised event to Raised in call order; StatusChange only fills StatusChanges and
// does not appear in Raised.
struct RecordingEvents : PluginEvents {
  std::vector<std::string> Raised;
  std::int32_t ShutdownStatus = 0;
  bool OverrideShutdown = false;
  // -99 means no sensor number seen yet; both GetsensorInformation and ActivateCapture overwrite
  // it, and sensor 0 is a value the tests expect.
  std::int32_t LastSensorNo = -99;
  std::string LastSettings;
  std::vector<std::int32_t> StatusChanges;

  void EnumeratePlugins(std::int32_t) override { Raised.push_back("EnumeratePlugins"); }
  void RegisterPlugin(std::int32_t) override { Raised.push_back("RegisterPlugin"); }
  void InitializePlugin(std::int32_t) override { Raised.push_back("InitializePlugin"); }
  void ShutdownPlugin(std::int32_t, std::int32_t& s) override {
    Raised.push_back("ShutdownPlugin");
    // Left untouched unless OverrideShutdown is set, so the plug-in's own shutdown status stays in
    // effect by default.
    if (OverrideShutdown) s = ShutdownStatus;
  }
  void GetsensorInformation(std::int32_t, std::int32_t& n) override {
    Raised.push_back("GetsensorInformation");
    LastSensorNo = n;
  }
  void SetSettingsAsString(std::int32_t, const std::string& s) override {
    Raised.push_back("SetSettingsAsString");
    LastSettings = s;
  }
  void ActivateCapture(std::int32_t, std::int32_t n, std::int32_t&) override {
    Raised.push_back("ActivateCapture");
    LastSensorNo = n;
  }
  void StatusChange(std::int32_t code, bool, const std::string&) override { StatusChanges.push_back(code); }
};

class Dispatcher : public ::testing::Test {
 protected:
  FakePort port;
  RecordingEvents events;
  std::unique_ptr<clsPlugin> plugin;

  void SetUp() override {
    plugin = std::make_unique<clsPlugin>(port, "QRT4400XPlugin", kRegistered);
    plugin->SetEvents(&events);
    // Hooks the plug-in window before any message arrives; the destruction test expects the port's
    // Subclassed record to be cleared again.
    plugin->Hook(kPlugin, true);
  }

  // Returns WindowProc's answer: -1 when the command was taken into the queue, 0 when it was
  // refused on arrival; the sender travels as wParam.
  std::intptr_t Send(std::int32_t code, const void* data, std::uint32_t size, WindowHandle sender = kHost) {
    CopyDataView cd{code, size, data};
    return plugin->WindowProc(kPlugin, kWmCopyData, sender, 0, &cd);
  }
  // Most commands carry 4 bytes; for InitializePlugin the value is the host's window handle.
  std::intptr_t Send4(std::int32_t code, std::uint32_t value, WindowHandle sender = kHost) {
    return Send(code, &value, 4, sender);
  }
  // Delivers the posted work signals, as the message loop would.
  void Pump() {
    while (port.PendingSignals > 0) {
      --port.PendingSignals;
      // Each signal is replayed from the plug-in window with lParam -1 and must be answered with
      // -1; one replay per signal, so a command that got no signal stays queued.
      EXPECT_EQ(plugin->WindowProc(kPlugin, kRegistered, kPlugin, -1, nullptr), -1);
    }
  }
  void Initialize() {
    // Arrival only queues the handshake; the Pump sets Initialized and sends the Idle status,
    // which is then cleared with the traces.
    ASSERT_EQ(Send4(cmd::InitializePlugin, kHost), -1);
    Pump();
    ASSERT_TRUE(plugin->Initialized());
    port.Sent.clear();
    port.Traces.clear();
  }
  // For example, Err(":Command FIFO full.") gives "Error:clsPlugin:Command FIFO full.".
  std::string Err(const std::string& s) { return "Error:clsPlugin" + s; }
};

TEST_F(Dispatcher, EnumerationIsAnsweredWithABroadcast) {
  port.Broadcasts.clear();
  // lParam 0 from the host is answered at once, without the queue, by broadcasting the plug-in
  // window and raising both events.
  EXPECT_EQ(plugin->WindowProc(kPlugin, kRegistered, kHost, 0, nullptr), -1);
  EXPECT_EQ(port.Broadcasts, std::vector<WindowHandle>{kPlugin});
  EXPECT_EQ(events.Raised, (std::vector<std::string>{"EnumeratePlugins", "RegisterPlugin"}));

  // 0x999 is not in FakePort::Windows, so this request is refused and traced.
  EXPECT_EQ(plugin->WindowProc(kPlugin, kRegistered, 0x999, 0, nullptr), 0);
  EXPECT_TRUE(port.HasTrace(Err(":Invalid window handle, when received:EnumeratePlugIns(0)")));
  EXPECT_EQ(plugin->WindowProc(kPlugin, kRegistered, kHost, 1, nullptr), 0);  // another plug-in's announcement
}

TEST_F(Dispatcher, HandshakeSendsIdleStatus) {
  EXPECT_EQ(Send4(cmd::InitializePlugin, kHost), -1);
  EXPECT_FALSE(plugin->Initialized());  // only queued so far
  Pump();
  EXPECT_TRUE(plugin->Initialized());
  // The host handle comes from the payload, which is kHost here.
  EXPECT_EQ(plugin->QX2hWnd(), kHost);
  ASSERT_EQ(port.Sent.size(), 1u);
  EXPECT_EQ(port.Sent[0].Code, cmd::GetStatus);
  EXPECT_EQ(port.Sent[0].Dest, kHost);
  EXPECT_EQ(port.Sent[0].Src, kPlugin);
  // The handshake's only send is a GetStatus record from plug-in to host carrying Idle.
  EXPECT_EQ(port.Sent[0].As<StatusRecord>().StatusCode, status::Idle);
  EXPECT_EQ(events.Raised.back(), "InitializePlugin");
  // result=1 is FakePort's default SendResult.
  EXPECT_TRUE(port.HasTrace("XrayIfc:SendStatus(changed):Idle result=1"));
}

TEST_F(Dispatcher, InitializeWithPayloadThatIsNoWindowIsRefused) {
  const std::uint32_t bogus = 0x4444;
  // 0x4444 is not a window in FakePort, so the command is refused on arrival with 0.
  EXPECT_EQ(Send4(cmd::InitializePlugin, bogus), 0);
  EXPECT_TRUE(port.HasTrace(Err(":invalid window handle in: clsPlugin.InitializePlugin command")));
  EXPECT_EQ(Send(cmd::InitializePlugin, &bogus, 2), 0);   // wrong size: no host window at all
  EXPECT_EQ(Send(cmd::InitializePlugin, nullptr, 4), 0);  // size without data
  Pump();
  EXPECT_FALSE(plugin->Initialized());
  EXPECT_EQ(plugin->QX2hWnd(), 0u);
  // None of the three attempts leaves work that sends anything, and QX2hWnd stays 0.
  EXPECT_TRUE(port.Sent.empty());
}

TEST_F(Dispatcher, SecondInitializeIsTracedAndChangesNothing) {
  Initialize();
  Send4(cmd::InitializePlugin, kHost);
  Pump();
  // The number in parentheses in these traces is the command code as received.
  EXPECT_TRUE(port.HasTrace(Err(":Already initialized, when received:InitializePlugin(2)")));
  EXPECT_TRUE(port.Sent.empty());
  EXPECT_EQ(plugin->StatusCode(), status::Idle);
}

TEST_F(Dispatcher, CommandFromAnotherWindowIsRefusedAtOnce) {
  Initialize();
  // Sender kOther is not the stored host handle, so the command is refused before queueing: 0
  // returned and no signal posted.
  EXPECT_EQ(Send4(cmd::GetStatus, kOther, kOther), 0);
  EXPECT_TRUE(port.HasTrace(Err(":invalid caller (wParam <> mvarQX2hWnd)")));
  EXPECT_EQ(port.PendingSignals, 0);
}

TEST_F(Dispatcher, ChecksMadeWhenACommandIsTaken) {
  Initialize();
  // A 2-byte payload where GetStatus takes 4; size is checked only when the command is handled, so
  // it is still queued.
  const std::uint16_t two = 0x200;
  EXPECT_EQ(Send(cmd::GetStatus, &two, 2), -1);  // queued, then refused
  // Right size, but the payload is kOther, 768 in the trace, not the host handle; this is also
  // found only when the command is handled.
  EXPECT_EQ(Send4(cmd::GetCapabilities, kOther), -1);
  Pump();
  EXPECT_TRUE(port.HasTrace(Err(":invalid data-size, GetStatus(6)")));
  EXPECT_TRUE(port.HasTrace(Err("invalid lpData(768)(window handle) GetCapabilities(5)")));
  EXPECT_TRUE(port.Sent.empty());
}

TEST_F(Dispatcher, CommandsBeforeInitializationAreNotHandled) {
  Send4(cmd::GetStatus, 0);  // QX2hWnd is still 0 and sender differs: invalid wParam
  Pump();
  // 512 in the trace is the sender kHost, which differs from the still unset QX2hWnd of 0.
  EXPECT_TRUE(port.HasTrace(Err(":invalid wParam(512)(window handle) GetStatus(6)")));
  const std::uint32_t zero = 0;
  // Sender 0 equals the unset QX2hWnd, so the caller check passes and the command is refused only
  // as not initialized.
  Send(cmd::GetStatus, &zero, 4, 0);
  Pump();
  EXPECT_TRUE(port.HasTrace(Err(":Not initialized, when received:GetStatus(6)")));
  EXPECT_TRUE(port.Sent.empty());
}

TEST_F(Dispatcher, UnknownCodesAreRefused) {
  Initialize();
  // Each of these codes, negative and large ones included, is refused on arrival with 0 and posts
  // no signal.
  for (std::int32_t code : {1, 7, 9, 21, 24, 32, 1000, -5}) {
    EXPECT_EQ(Send4(code, kHost), 0) << code;
    EXPECT_TRUE(port.HasTrace(Err(":Unknown command(dwData): " + std::to_string(code) + " cbData=4"))) << code;
  }
  EXPECT_EQ(port.PendingSignals, 0);
}

TEST_F(Dispatcher, ActivateCaptureWithSensorThree) {
  Initialize();
  // The payload value is the sensor number handed to ActivateCapture; the status becomes Active
  // and the host gets one status record.
  Send4(cmd::ActivateCapture, 3);
  Pump();
  EXPECT_EQ(events.LastSensorNo, 3);
  EXPECT_EQ(plugin->StatusCode(), status::Active);
  ASSERT_EQ(port.Sent.size(), 1u);
  EXPECT_EQ(port.Sent[0].As<StatusRecord>().StatusCode, status::Active);
}

TEST_F(Dispatcher, RepliesCarryTheControllersRecords) {
  Initialize();
  // Replies are built from the plug-in's Information, Capabilities and SensorCount when handled,
  // so setting them before Pump is enough.
  CopyAnsiField(plugin->Information().Description, "QRT4400X Plugin ver: 1.0(.0)");
  plugin->Information().Field1 = 1;
  plugin->Capabilities() = MakeCapabilitiesRecord();
  plugin->SensorCount().Count = 2;
  Send4(cmd::GetInformation, kHost);
  Send4(cmd::GetCapabilities, kHost);
  Send4(cmd::GetSensorCount, kHost);
  // Here the payload 0 is the sensor number given to GetsensorInformation, not a window handle.
  Send4(cmd::GetSensorInformation, 0);
  Pump();
  ASSERT_EQ(port.Sent.size(), 4u);
  EXPECT_EQ(port.Sent[0].Code, cmd::GetInformation);
  // Each reply has its record's fixed size: 336 for information, 20 for capabilities, 220 for
  // sensor information, whose cbSize repeats 220.
  EXPECT_EQ(port.Sent[0].Bytes.size(), 336u);
  EXPECT_EQ(ReadAnsiField(port.Sent[0].As<InformationRecord>().Description), "QRT4400X Plugin ver: 1.0(.0)");
  EXPECT_EQ(port.Sent[1].Bytes.size(), 20u);
  EXPECT_EQ(port.Sent[2].As<SensorCountRecord>().Count, 2);
  EXPECT_EQ(port.Sent[3].Bytes.size(), 220u);
  EXPECT_EQ(port.Sent[3].As<SensorInformationRecord>().cbSize, 220);
  EXPECT_EQ(events.LastSensorNo, 0);
}

TEST_F(Dispatcher, SetSettingsRaisesTheText) {
  Initialize();
  std::vector<std::uint8_t> block(16);
  // WriteSettingsBlock puts the header in the first 12 bytes and the text "CAE" in the 4 bytes
  // behind it.
  WriteSettingsBlock("CAE", block.data());
  EXPECT_EQ(Send(cmd::SetSettings, block.data(), 16), -1);
  Pump();
  EXPECT_EQ(events.LastSettings, "CAE");
  EXPECT_EQ(port.LiveBlocks, 0);  // the payload copy was released

  std::vector<std::uint8_t> stream(block);
  // Byte 4 is the header's second field; a nonzero value makes the plug-in treat the block as
  // stream settings, which it refuses.
  stream[4] = 1;
  Send(cmd::SetSettings, stream.data(), 16);
  std::vector<std::uint8_t> liar(block);
  liar[8] = 100;  // claims 100 text bytes, carries 4
  Send(cmd::SetSettings, liar.data(), 16);
  // 3 bytes cannot hold the 12-byte header.
  Send(cmd::SetSettings, block.data(), 3);
  Pump();
  // One trace per refused block, in the order sent: stream flag, overlong text length, too short
  // for the header.
  EXPECT_TRUE(port.HasTrace(Err(":Stream-settings are unsupported when received:SetSettings(12)")));
  EXPECT_TRUE(port.HasTrace(Err(":Retrieving string-settings when received:SetSettings(12)")));
  EXPECT_TRUE(port.HasTrace(Err(":Retrieving settings when received:SetSettings(12)")));
  EXPECT_EQ(events.Raised.back(), "SetSettingsAsString");
  EXPECT_EQ(port.LiveBlocks, 0);
}

TEST_F(Dispatcher, QueueHolds39Commands) {
  Initialize();
  // 39 GetStatus commands fill the queue, each accepted with -1.
  for (int i = 0; i < 39; ++i) ASSERT_EQ(Send4(cmd::GetStatus, kHost), -1) << i;
  // The 40th is refused with 0 and the FIFO-full trace.
  EXPECT_EQ(Send4(cmd::GetStatus, kHost), 0);
  EXPECT_TRUE(port.HasTrace(Err(":Command FIFO full.")));
  Pump();
  // All 39 replies come back, so one signal was posted per accepted command.
  EXPECT_EQ(port.Sent.size(), 39u);
  EXPECT_EQ(Send4(cmd::GetStatus, kHost), -1);  // room again
}

TEST_F(Dispatcher, OnlyTheUsablePartOfAPayloadIsCopied) {
  Initialize();
  // Any program can send large payloads: a full queue of them must not cost their size.
  std::vector<std::uint8_t> big(70000, 0xAB);
  WriteSettingsBlock("LAN:German", big.data());
  // 19 pairs give 38 queued commands, within the 39-slot limit, each arriving with 70000 bytes.
  for (int i = 0; i < 19; ++i) {
    ASSERT_EQ(Send(cmd::GetStatus, big.data(), static_cast<std::uint32_t>(big.size())), -1);
    ASSERT_EQ(Send(cmd::SetSettings, big.data(), static_cast<std::uint32_t>(big.size())), -1);
  }
  // The largest copy is at most the 12-byte settings header plus 1024 text bytes, not the 70000
  // that arrived.
  EXPECT_LE(port.LargestBlock, 12u + 1024u);
  Pump();
  // The checks still see the size that arrived, and a settings block still gives its text.
  EXPECT_EQ(port.CountTraces(Err(":invalid data-size, GetStatus(6)")), 19);
  EXPECT_EQ(events.LastSettings, "LAN:German");
  EXPECT_EQ(port.LiveBlocks, 0);

  // The longest text a block may carry ends exactly where the copied part ends.
  std::vector<std::uint8_t> liar(70000, 'x');
  // Fields in the order WriteSettingsBlock uses: 70000 first, 0 so the block is not refused as
  // stream settings, and a text length of 1024 filled with 'x' and no terminator.
  SettingsHeader h{70000, 0, 1024};
  std::memcpy(liar.data(), &h, sizeof h);
  events.LastSettings.clear();
  Send(cmd::SetSettings, liar.data(), static_cast<std::uint32_t>(liar.size()));
  Pump();
  // All 1024 bytes are raised: the longest allowed text fits exactly into the bounded copy.
  EXPECT_EQ(events.LastSettings, std::string(1024, 'x'));
}

TEST_F(Dispatcher, AStatusTheHostDidNotTakeIsSentAgain) {
  Initialize();
  // Delivers a retry tick as kWmTimer with kStatusRetryTimerId in wParam and returns WindowProc's
  // answer.
  const auto tick = [&] { return plugin->WindowProc(kPlugin, kWmTimer, kStatusRetryTimerId, 0, nullptr); };
  const auto lastStatus = [&] { return port.Sent.back().As<StatusRecord>().StatusCode; };

  port.SendResult = 0;  // the host does not take it
  plugin->SetStatusCode(status::Active);
  // A status the host refused is traced and starts the retry timer instead of being dropped.
  EXPECT_TRUE(port.HasTrace("Error: clsPlugin.SetStatus(), SendStatus failed."));
  EXPECT_TRUE(port.RetryRunning);
  EXPECT_EQ(tick(), -1);  // still failing: tried again, traced once
  EXPECT_EQ(port.Sent.size(), 2u);
  // CountTraces matches by prefix, so this shows the retry did not trace the failure a second
  // time.
  EXPECT_EQ(port.CountTraces("Error: clsPlugin.SetStatus()"), 1);
  EXPECT_TRUE(port.RetryRunning);

  port.SendResult = 1;
  // Once the host takes the status, the retry stops and the resend is traced with the status name.
  tick();
  EXPECT_EQ(lastStatus(), status::Active);
  EXPECT_TRUE(port.HasTrace("clsPlugin: status sent again: Active"));
  EXPECT_FALSE(port.RetryRunning);
  tick();  // a late tick sends nothing
  EXPECT_EQ(port.Sent.size(), 3u);

  // A GetStatus that reaches the host settles a pending status as well.
  port.SendResult = 0;
  // Busy fails to send and stays pending until the GetStatus reply below delivers it and stops the
  // retry.
  plugin->SetStatusCode(status::Busy);
  port.SendResult = 1;
  Send4(cmd::GetStatus, kHost);
  Pump();
  EXPECT_EQ(lastStatus(), status::Busy);
  EXPECT_FALSE(port.RetryRunning);

  // With the host gone the retries stop; its watchdog takes over.
  port.SendResult = 0;
  plugin->SetStatusCode(status::Idle);
  // Without kHost in Windows the host fails IsWindow, so the next tick stops the retry without
  // sending.
  port.Windows.erase(kHost);
  const std::size_t sends = port.Sent.size();
  tick();
  EXPECT_EQ(port.Sent.size(), sends);
  EXPECT_FALSE(port.RetryRunning);
}

TEST_F(Dispatcher, PayloadCopyFailureIsRefusedAsFull) {
  Initialize();
  // Every AllocateBlock now returns null, so the payload copy fails on arrival.
  port.FailAllocation = true;
  std::vector<std::uint8_t> block(16);
  WriteSettingsBlock("CAE", block.data());
  // The refusal looks exactly like a full queue: 0 and the FIFO-full trace.
  EXPECT_EQ(Send(cmd::SetSettings, block.data(), 16), 0);
  EXPECT_TRUE(port.HasTrace(Err(":Command FIFO full.")));
}

TEST_F(Dispatcher, FailedPostIsTracedAndTheCommandWaits) {
  Initialize();
  port.FailPost = true;
  // The command is still accepted with -1 though the post failed; PostWorkSignal's error number
  // appears in the trace.
  EXPECT_EQ(Send4(cmd::GetStatus, kHost), -1);
  EXPECT_TRUE(port.HasTrace(Err(":No: 1816 when PostMessage.")));
  port.FailPost = false;
  // This post succeeds, leaving one signal for two queued commands.
  Send4(cmd::GetSensorCount, kHost);
  Pump();  // one signal for two commands: the older one is handled first
  ASSERT_EQ(port.Sent.size(), 1u);
  EXPECT_EQ(port.Sent[0].Code, cmd::GetStatus);
}

TEST_F(Dispatcher, ShutdownReturnsToUninitialized) {
  Initialize();
  Send4(cmd::ShutdownPlugin, kHost);
  Pump();
  EXPECT_FALSE(plugin->Initialized());
  EXPECT_EQ(plugin->QX2hWnd(), 0u);
  ASSERT_EQ(port.Sent.size(), 1u);  // the host is told while still connected
  EXPECT_EQ(port.Sent[0].As<StatusRecord>().StatusCode, status::UnInitialized);
}

TEST_F(Dispatcher, ShutdownKeptWhenTheControllerSaysSo) {
  Initialize();
  events.OverrideShutdown = true;
  // DontChangeStatusCode from the controller keeps the plug-in initialized and still connected to
  // the host.
  events.ShutdownStatus = DontChangeStatusCode;
  Send4(cmd::ShutdownPlugin, kHost);
  Pump();
  EXPECT_TRUE(plugin->Initialized());
  EXPECT_EQ(plugin->QX2hWnd(), kHost);
}

TEST_F(Dispatcher, GetStatusSendsTheExtendedRecordWhenThereIsText) {
  Initialize();
  // When the status has text, GetStatus replies with the 256-byte extended record instead of the
  // 12-byte plain one.
  plugin->ExStatusCode(status::Busy, "Ready for exposure!");
  port.Sent.clear();
  Send4(cmd::GetStatus, kHost);
  Pump();
  ASSERT_EQ(port.Sent.size(), 1u);
  ASSERT_EQ(port.Sent[0].Bytes.size(), 256u);
  const auto rec = port.Sent[0].As<ExStatusRecord>();
  EXPECT_EQ(rec.StatusCode, status::Busy);
  // InfoStr holds UTF-16 text; only its first 19 units, the length of the message, are compared.
  EXPECT_EQ(std::u16string(rec.InfoStr, 19), u"Ready for exposure!");
}

TEST_F(Dispatcher, SetStatusRules) {
  Initialize();
  events.StatusChanges.clear();
  plugin->SetStatus(status::Idle, false);  // nothing changes
  EXPECT_TRUE(events.StatusChanges.empty());
  EXPECT_TRUE(port.Sent.empty());

  // DontChangeStatusCode given to SetStatus is traced as an error and raises no change.
  plugin->SetStatus(DontChangeStatusCode, false);
  EXPECT_TRUE(port.HasTrace(Err(":SetStatus:Me.DontChangeStatusCode")));
  EXPECT_TRUE(events.StatusChanges.empty());

  plugin->ExStatusCode(status::Busy, "Starting");
  plugin->SetStatusCode(status::Active);  // a new code empties the text
  EXPECT_EQ(plugin->StatusInfoStr(), "");
  // 12 bytes: with the text emptied, the plain StatusRecord is sent, not the extended one.
  EXPECT_EQ(port.Sent.back().Bytes.size(), 12u);
  // StatusChange fires once for each real change, Busy and then Active.
  EXPECT_EQ(events.StatusChanges, (std::vector<std::int32_t>{status::Busy, status::Active}));
}

TEST_F(Dispatcher, ChangeTraceFiresOncePerChange) {
  Initialize();
  StatusRecord rec;
  rec.StatusCode = status::Active;
  auto& ifc = plugin->Ifc();
  // Called on the interface directly: two equal records are both sent but traced as a change only
  // once.
  ifc.SendStatus(kHost, kPlugin, rec);
  ifc.SendStatus(kHost, kPlugin, rec);
  EXPECT_EQ(port.CountTraces("XrayIfc:SendStatus(changed):"), 1);
  EXPECT_EQ(port.Sent.size(), 2u);  // sent both times
  // Changing only DlgActive counts as a change, and the trace marks it with (dlg).
  rec.DlgActive = kTrue16;
  ifc.SendStatus(kHost, kPlugin, rec);
  EXPECT_TRUE(port.HasTrace("XrayIfc:SendStatus(changed):Active(dlg) result=1"));

  const auto ex = MakeExStatusRecord(status::Busy, false, u"abc");
  ifc.ExSendStatus(kHost, kPlugin, ex);
  ifc.ExSendStatus(kHost, kPlugin, ex);
  EXPECT_EQ(port.CountTraces("XrayIfc:ExSendStatus(changed):"), 1);
  // The text field is traced padded with spaces to its full width: 'abc' plus 119 spaces, 122
  // characters.
  EXPECT_TRUE(port.HasTrace("XrayIfc:ExSendStatus(changed):Busy 'abc" + std::string(119, ' ') + "' result=1"));
}

TEST_F(Dispatcher, FailedStatusSendIsTraced) {
  Initialize();
  port.SendResult = 0;
  plugin->SetStatusCode(status::Busy);
  EXPECT_TRUE(port.HasTrace("Error: clsPlugin.SetStatus(), SendStatus failed."));
  Send4(cmd::GetStatus, kHost);
  Pump();
  // The failure trace names the path that sent: SetStatus for a direct change, cmdGetStatus for a
  // GetStatus reply.
  EXPECT_TRUE(port.HasTrace("Error: clsPlugin.cmdGetStatus(), SendStatus failed."));
}

TEST_F(Dispatcher, ActiveSecondsLeft) {
  Initialize();
  // Negative values are sent as -1, and the trace shows the clamped value.
  plugin->SetActiveSecondsLeft(-5);
  ASSERT_EQ(port.Sent.size(), 1u);
  EXPECT_EQ(port.Sent[0].Code, cmd::ActiveSecondsLeft);
  EXPECT_EQ(port.Sent[0].As<SecondsLeftRecord>().SecondsLeft, -1);
  EXPECT_TRUE(port.HasTrace("clsPlugin.ActiveSecondsLeft.Let=-1"));
  // -1 equals the value already sent, so nothing goes out.
  plugin->SetActiveSecondsLeft(-1);
  EXPECT_EQ(port.Sent.size(), 1u);

  port.SendResult = 0;
  plugin->SetActiveSecondsLeft(30);
  plugin->SetActiveSecondsLeft(29);
  // Two refused sends in a row, 30 then 29, leave only one failure trace.
  EXPECT_EQ(port.CountTraces("Error: clsPlugin.ActiveSecondsLeft.Let, SendMessage failed."), 1);
}

TEST_F(Dispatcher, SendSettingsAsString) {
  // Before initialization it returns 0 and traces instead of sending.
  EXPECT_EQ(plugin->SendSettingsAsString("x"), 0);
  EXPECT_TRUE(port.HasTrace(Err(":SendSettingsAsString :UN-initialized , when SendSetupH(.. was called.")));
  Initialize();
  // Returns 1 when sent; the GetSettings message carries the 16-byte block for "abc", which is
  // released after the send.
  EXPECT_EQ(plugin->SendSettingsAsString("abc"), 1);
  ASSERT_EQ(port.Sent.size(), 1u);
  EXPECT_EQ(port.Sent[0].Code, cmd::GetSettings);
  EXPECT_EQ(port.Sent[0].Bytes.size(), 16u);
  EXPECT_EQ(port.LiveBlocks, 0);
}

TEST_F(Dispatcher, HookedMessageAndSysCommandReachTheController) {
  struct Swallow : RecordingEvents {
    // Answers -1 only for wParam 0xF060, so the two calls below show the controller's answer is
    // what WindowProc returns.
    void WmSysCommand(std::uintptr_t w, std::intptr_t, std::intptr_t& r) override { r = w == 0xF060 ? -1 : 0; }
    void HookedMessage(std::uint32_t, std::uintptr_t, std::intptr_t, std::intptr_t& r) override { r = 7; }
  } swallow;
  plugin->SetEvents(&swallow);
  EXPECT_EQ(plugin->WindowProc(kPlugin, kWmSysCommand, 0xF060, 0, nullptr), -1);
  EXPECT_EQ(plugin->WindowProc(kPlugin, kWmSysCommand, 0xF020, 0, nullptr), 0);
  // 0x8001 is not hooked yet, so the controller is not asked and WindowProc returns 0.
  EXPECT_EQ(plugin->WindowProc(kPlugin, 0x8001, 0, 0, nullptr), 0);
  plugin->HookMessages({0x8001});
  // After HookMessages, the controller's answer 7 comes back from WindowProc.
  EXPECT_EQ(plugin->WindowProc(kPlugin, 0x8001, 0, 0, nullptr), 7);
  plugin->SetEvents(&events);  // `swallow` ends before the plug-in does
}

TEST_F(Dispatcher, DestructionTellsTheHostAndUnhooks) {
  Initialize();
  // Destroying the plug-in sends UnInitialized to the connected host, unhooks the window and
  // traces Class_Terminate last.
  plugin.reset();
  ASSERT_EQ(port.Sent.size(), 1u);
  EXPECT_EQ(port.Sent[0].As<StatusRecord>().StatusCode, status::UnInitialized);
  EXPECT_EQ(port.Subclassed, 0u);
  EXPECT_EQ(port.Traces.back(), "clsPlugin: Class_Terminate");
}

}  // namespace
}  // namespace qx
