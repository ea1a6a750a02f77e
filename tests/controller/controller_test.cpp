// The acquisition controller's rules, with the window system, the host's messages and the sensor
// faked: deferred activations, the close rules under re-entrancy, the order of sensor reports,
// the watchdog. The host is the protocol tests' recording port; commands go through the real
// dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "outside/enhance/processing.h"
#include "outside/image/capture_time.h"
#include "outside/image/tiff_codec.h"
#include "plugin/controller/frmMain.h"
#include "plugin/protocol/settings_block.h"
#include "tests/controller/fakes.h"
#include "tests/protocol/fake_port.h"

namespace qx {
namespace {

using testing::FakePlatform;
using testing::FakePort;
using testing::FakeSensor;

constexpr WindowHandle kMain = FakePlatform::kMain;
constexpr WindowHandle kHost = 0x200;
constexpr std::uint32_t kRegistered = 0xC123;

class Controller : public ::testing::Test {
 protected:
  FakePort port;
  FakePlatform platform;
  FakeSensor* sensor = platform.NextSensor.get();
  config::PluginSettingsRecord settings;
  std::unique_ptr<frmMain> form;

  void SetUp() override {
    platform.OnLoadSettings = [this] {
      settings.Visible = 0;
      settings.OEMName = settings.ProductName;
    };
    Make();
  }
  void Make() {
    form = std::make_unique<frmMain>(
        platform, port, settings,
        ControllerProgram{"QRT4400X Plugin", "QRT4400XPlugin", "C:\\Q\\QRT4400XPlugin.exe", {1, 0, 1}, kRegistered});
    ASSERT_TRUE(form->Load());
  }

  // The host's side: a command goes through the dispatcher as a window message would, and the
  // work signals it posts are delivered as the message loop would.
  std::intptr_t Send(std::int32_t code, std::uint32_t value) {
    CopyDataView cd{code, 4, &value};
    return form->Plugin()->WindowProc(kMain, kWmCopyData, kHost, 0, &cd);
  }
  void Pump() {
    while (port.PendingSignals > 0) {
      --port.PendingSignals;
      form->Plugin()->WindowProc(kMain, kRegistered, kMain, -1, nullptr);
    }
  }
  void Command(std::int32_t code, std::uint32_t value = kHost) {
    ASSERT_EQ(Send(code, value), -1);
    Pump();
  }
  void Settings(const std::string& text) {
    std::vector<std::uint8_t> block(SettingsBlockSize(text));
    WriteSettingsBlock(text, block.data());
    CopyDataView cd{cmd::SetSettings, static_cast<std::uint32_t>(block.size()), block.data()};
    ASSERT_EQ(form->Plugin()->WindowProc(kMain, kWmCopyData, kHost, 0, &cd), -1);
    Pump();
  }
  void Initialize() {
    Command(cmd::InitializePlugin);
    port.Sent.clear();
  }
  // Every status the host was sent, as "code" or "code text".
  std::vector<std::string> Statuses() const {
    std::vector<std::string> out;
    for (const auto& m : port.Sent) {
      if (m.Code != cmd::GetStatus) continue;
      if (m.Bytes.size() == sizeof(ExStatusRecord)) {
        const auto r = m.As<ExStatusRecord>();
        std::string text;
        for (char16_t c : r.InfoStr) text.push_back(static_cast<char>(c));
        text.erase(text.find_last_not_of(' ') + 1);
        out.push_back(std::to_string(r.StatusCode) + " " + text);
      } else {
        out.push_back(std::to_string(m.As<StatusRecord>().StatusCode));
      }
    }
    return out;
  }
  std::string LastStatus() const {
    const auto s = Statuses();
    return s.empty() ? "" : s.back();
  }
  // Arms sensor 1 the way the host does; the sensor reports back.
  void Arm() {
    Command(cmd::ActivateCapture, 1);
    form->DeviceEvent(0, sensor::kActivated);
    ASSERT_EQ(form->Plugin()->StatusCode(), status::Active);
  }
};

TEST_F(Controller, ActivationArmsTheSensorAndTheSensorMovesTheStatus) {
  Initialize();
  Command(cmd::ActivateCapture, 1);
  EXPECT_EQ(sensor->Activated, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"32 Starting QRT4400X Plugin", "32 Ready for exposure!"}));
  EXPECT_TRUE(form->SensorOpen());
  EXPECT_TRUE(platform.Running(ControllerTimer::pollTimer));
  EXPECT_TRUE(platform.Logged("Activating QRT4400X Plugin Plugin"));

  const struct {
    const char* report;
    std::int32_t status;
  } reports[] = {{"Activated sensor", 64},
                 {"Image detected", 32},
                 {"Sensor already active", 64},
                 {"Cancelled with code 5", 16},
                 {"Operation cancelled, sensor not active", 16},
                 {"Cancelled", 16},  // only the first word: no change from 16
                 {"Activated sensor", 64},
                 {"Cancelled", 64},
                 {"Deactivated sensor", 16}};
  for (const auto& r : reports) {
    form->DeviceEvent(0, r.report);
    EXPECT_EQ(form->Plugin()->StatusCode(), r.status) << r.report;
  }
  EXPECT_TRUE(platform.Logged("DeviceEvent: 0 Cancelled with code 5"));
}

TEST_F(Controller, AnExposureTheDataFolderCouldNotTakeIsNamedToTheUser) {
  Initialize();
  Arm();
  const struct {
    std::string report;
    std::string text;  // the language text the message starts with
    std::string where;
  } cases[] = {
      {std::string(sensor::kImageKeptPrefix) + "C:\\Kept\\a.raw", "text 2160", "C:\\Kept\\a.raw"},
      {std::string(sensor::kImageIncompletePrefix) + "C:\\Kept\\b.part", "text 2170", "C:\\Kept\\b.part"},
      {std::string(sensor::kImageNotWrittenPrefix) + "disk full", "text 2180", "disk full"},
  };
  for (const auto& c : cases) {
    port.Dialogs.clear();
    form->DeviceEvent(0, c.report);
    ASSERT_EQ(port.Dialogs.size(), 1u) << c.report;
    EXPECT_EQ(port.Dialogs[0], c.text + "\r\n" + c.where);
    EXPECT_EQ(platform.Traces.back(), "frmMain: " + c.report);
  }
  // An ordinary report tells the user nothing.
  port.Dialogs.clear();
  form->DeviceEvent(0, "Image kept");
  EXPECT_TRUE(port.Dialogs.empty());
}

TEST_F(Controller, AnySensorNumberFromTheHostIsTakenWithoutOverflow) {
  Initialize();
  for (const std::int32_t n : {INT32_MIN, -1, INT32_MAX}) {
    sensor->Activated.clear();
    sensor->Active = false;
    Command(cmd::ActivateCapture, static_cast<std::uint32_t>(n));
    if (n < 0) {
      EXPECT_TRUE(sensor->Activated.empty()) << n;  // no sensor has that number
      EXPECT_EQ(LastStatus(), "16") << n;
    } else {
      EXPECT_EQ(sensor->Activated, (std::vector<std::int32_t>{INT32_MAX - 1}));
    }
  }
}

TEST_F(Controller, PhwNamingNoWindowIsIgnoredAndTheHostsWindowIsStillAdopted) {
  Settings("PHW:12345");  // no such window
  EXPECT_EQ(form->HostWindow(), 0u);
  Initialize();
  EXPECT_EQ(form->HostWindow(), kHost);
}

TEST_F(Controller, ASensorPluggedInBeforeInitializeIsListedAndArmedWhenTheHostAsks) {
  sensor->Serials.clear();
  form->OnTimer(ControllerTimer::tmrReInit);  // nothing yet
  sensor->Serials = {"4001"};
  form->SysInfo_DeviceArrival(5, "\\\\?\\USB#VID_5158&PID_4400#4001#{6c477250-0aed-44a8-95b7-992dca6c7cb9}");
  form->OnTimer(ControllerTimer::tmrReInit);
  EXPECT_EQ(form->Devices().Count(), 1);
  EXPECT_TRUE(sensor->Activated.empty());
  EXPECT_TRUE(port.Dialogs.empty());  // no "Plugin not initialized"
  EXPECT_NE(form->Plugin()->StatusCode(), status::Busy);
  Initialize();
  Command(cmd::GetCapabilities);
  EXPECT_EQ(sensor->Activated, (std::vector<std::int32_t>{0}));
}

TEST_F(Controller, ASensorTheComponentStillReportsArmedIsDisarmedNotRetriedForEver) {
  Initialize();
  sensor->Active = true;  // armed, though the controller's own mark is clear
  ASSERT_FALSE(form->SensorOpen());
  Command(cmd::ActivateCapture, 1);
  EXPECT_GE(sensor->Deactivations, 1);  // disarmed by the stop, then armed after it
  form->OnTimer(ControllerTimer::tmrGetStatus);
  EXPECT_EQ(sensor->Activated, (std::vector<std::int32_t>{0}));
}

TEST_F(Controller, ASensorThatStaysArmedIsToldAgainThenGivenUpOnNotRetriedEveryInterval) {
  Initialize();
  sensor->Active = true;
  sensor->StaysArmed = true;
  Command(cmd::ActivateCapture, 1);
  EXPECT_GE(sensor->Deactivations, 10);  // once a second for the stop's ten seconds
  EXPECT_TRUE(sensor->Activated.empty());
  EXPECT_FALSE(platform.Running(ControllerTimer::tmrGetStatus));  // nothing rescheduled
  EXPECT_TRUE(platform.Logged("The sensor did not disarm; it was not armed again"));
  EXPECT_EQ(LastStatus(), "16");
}

TEST_F(Controller, StopDisarmsWaitsAndSettles) {
  Initialize();
  Arm();
  port.Sent.clear();
  sensor->Busy = true;  // still reading out: the stop waits, processing messages, then gives up
  Command(cmd::StopCapture);
  EXPECT_EQ(sensor->Deactivations, 1);
  // The stop ends at idle, whether or not the sensor has reported yet.
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"32 Deactivating", "16"}));
  EXPECT_GE(platform.Clock, 10000u + 4000u);  // the 10 s limit, then one sensor's settle wait
  EXPECT_FALSE(form->StopRunning());
  EXPECT_FALSE(form->SensorOpen());
  form->DeviceEvent(0, sensor::kDeactivated);
  EXPECT_EQ(LastStatus(), "16");
  // A stop does not stop delivery: the timer stops itself once nothing waits.
  form->OnTimer(ControllerTimer::pollTimer);
  EXPECT_FALSE(platform.Running(ControllerTimer::pollTimer));
}

TEST_F(Controller, ActivateCaptureDuringAStopIsDeferredAndArmsOnceTheStopHasEnded) {
  Initialize();
  Arm();
  port.Sent.clear();
  // The host asks for capture again while the stop waits.
  platform.DuringWaits.push_back([this] { Command(cmd::ActivateCapture, 0); });
  Command(cmd::StopCapture);
  EXPECT_EQ(form->tmrGetStatusTag(), "A;0");
  EXPECT_EQ(form->TimerInterval(ControllerTimer::tmrGetStatus), 250u);
  EXPECT_TRUE(platform.Running(ControllerTimer::tmrGetStatus));
  const auto sent = Statuses();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "32 Reactivating"), sent.end());
  EXPECT_EQ(sensor->Activated.size(), 1u);  // not yet

  form->OnTimer(ControllerTimer::tmrGetStatus);
  EXPECT_EQ(sensor->Activated, (std::vector<std::int32_t>{0, 0}));  // sensor 0 means the first one
  EXPECT_EQ(form->LastSensorNo(), 1);
  EXPECT_EQ(LastStatus(), "32 Ready for exposure!");
  EXPECT_FALSE(platform.Running(ControllerTimer::tmrGetStatus));
}

TEST_F(Controller, ADeferredTagOutsideTheKnownSensorsRunsWithTheLastSensor) {
  Initialize();
  sensor->Busy = true;
  Command(cmd::ActivateCapture, 7);
  EXPECT_EQ(form->tmrGetStatusTag(), "A;7");
  sensor->Busy = false;
  form->OnTimer(ControllerTimer::tmrGetStatus);
  // "A;7" is no known tag: the last remembered sensor (none yet, so the first) is armed.
  EXPECT_EQ(sensor->Activated, (std::vector<std::int32_t>{0}));
}

TEST_F(Controller, APendingActionSwallowsANewActivateCaptureAndRunsItself) {
  Initialize();
  sensor->Busy = true;
  Command(cmd::ActivateCapture, 1);
  ASSERT_EQ(form->tmrGetStatusTag(), "A;1");
  sensor->Busy = false;
  port.Sent.clear();
  Command(cmd::ActivateCapture, 2);
  EXPECT_TRUE(sensor->Activated.empty());
  EXPECT_TRUE(Statuses().empty());  // and the host is not told "Active" meanwhile
  EXPECT_EQ(form->tmrGetStatusTag(), "A;1");

  // Another caller meets the pending action: it goes a second later, for the last sensor.
  form->mnuStartScan_Click();
  EXPECT_EQ(form->tmrGetStatusTag(), "");
  EXPECT_EQ(form->TimerInterval(ControllerTimer::tmrGetStatus), 1000u);
  EXPECT_TRUE(sensor->Activated.empty());
  form->OnTimer(ControllerTimer::tmrGetStatus);
  EXPECT_EQ(sensor->Activated, (std::vector<std::int32_t>{0}));
}

TEST_F(Controller, WithoutSensorsTheHostKeepsSeeingNoSensors) {
  platform.NextSensor = std::make_unique<FakeSensor>();
  platform.NextSensor->Serials.clear();
  sensor = platform.NextSensor.get();
  Make();
  Initialize();
  Command(cmd::ActivateCapture, 3);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"0 No sensors attached!"}));
  EXPECT_EQ(platform.MessageBoxes, (std::vector<std::string>{"No sensors attached!"}));
  EXPECT_TRUE(sensor->Activated.empty());
}

TEST_F(Controller, CaptureDisabledByTheHostArmsNothingUntilEnabledAgain) {
  Initialize();
  Settings("CAD");
  Command(cmd::ActivateCapture, 1);
  form->mnuStartScan_Click();
  EXPECT_EQ(platform.TimedMessages, (std::vector<std::string>{"Capture is not enabled!", "Capture is not enabled!"}));
  EXPECT_TRUE(sensor->Activated.empty());
  Command(cmd::GetCapabilities);  // no auto-arm while disabled
  EXPECT_TRUE(sensor->Activated.empty());

  Settings("cae:");  // the key in any case: with one sensor, it is armed
  EXPECT_EQ(sensor->Activated, (std::vector<std::int32_t>{0}));
  Settings("CAD");  // disabling stops capture
  EXPECT_EQ(sensor->Deactivations, 1);
}

TEST_F(Controller, ACloseDuringASendToTheHostReleasesNothingUntilTheOutermostLoop) {
  Initialize();
  Arm();
  bool closed = false;
  // Another program sends WM_CLOSE while the plug-in waits in a send to the host.
  port.OnSend = [&] {
    if (closed) return;
    closed = true;
    form->Form_QueryUnload();
    EXPECT_NE(form->Plugin(), nullptr);  // still there: its method is on the stack
    EXPECT_TRUE(form->Gate().Marked());
  };
  Command(cmd::GetSensorCount);
  ASSERT_TRUE(closed);
  EXPECT_EQ(platform.Wakes, 1);
  EXPECT_FALSE(platform.Destroyed);

  // The outermost loop carries the unload out, then the objects go.
  port.OnSend = nullptr;
  ASSERT_TRUE(form->UnloadIfMarked());
  EXPECT_TRUE(platform.Destroyed);
  EXPECT_EQ(sensor->Deactivations, 1);  // the armed sensor was disarmed on the way out
  EXPECT_TRUE(platform.Logged("Closing hardware."));
  EXPECT_EQ(LastStatus(), "0");
  EXPECT_EQ(port.Subclassed, 0u);  // unhooked
  EXPECT_EQ(platform.Saves, 1);
  EXPECT_FALSE(form->UnloadIfMarked());  // once
  form->Release();
  EXPECT_EQ(form->Plugin(), nullptr);
  EXPECT_TRUE(platform.DialogServiceReleased);
}

TEST_F(Controller, CloseRulesWhileBusyAndWhileStopping) {
  Initialize();
  // During the setup sequence (an activation-busy phase) a close is refused.
  platform.DuringWaits.push_back([this] { form->Form_QueryUnload(); });
  Command(cmd::ActivateSetup);
  EXPECT_FALSE(form->Gate().Closing());
  ASSERT_EQ(sensor->Activated.size(), 1u);  // the setup arms the one sensor again at its end
  form->DeviceEvent(0, sensor::kActivated);

  // During a stop a close is deferred: the "CLOSE" tick comes back while the stop runs.
  platform.DuringWaits.push_back([this] {
    form->Form_QueryUnload();
    EXPECT_EQ(form->tmrGetStatusTag(), kCloseTag);
    form->OnTimer(ControllerTimer::tmrGetStatus);  // still stopping: asked again later
    EXPECT_TRUE(platform.Running(ControllerTimer::tmrGetStatus));
    EXPECT_FALSE(form->Gate().Closing());
  });
  Command(cmd::StopCapture);
  // A host command meanwhile finds the close pending and changes nothing.
  Command(cmd::ActivateCapture, 1);
  EXPECT_EQ(sensor->Activated.size(), 1u);
  form->OnTimer(ControllerTimer::tmrGetStatus);
  EXPECT_TRUE(form->Gate().Marked());
  EXPECT_TRUE(form->UnloadIfMarked());
}

TEST_F(Controller, TheHostsShutdownWaitsForASetupInsteadOfBeingLost) {
  Initialize();
  platform.DuringWaits.push_back([this] { Command(cmd::ShutdownPlugin); });
  Command(cmd::ActivateSetup);
  EXPECT_EQ(form->tmrGetStatusTag(), kCloseTag);
  form->OnTimer(ControllerTimer::tmrGetStatus);
  EXPECT_TRUE(form->Gate().Marked());
}

TEST_F(Controller, SensorReportsAreHandledInTheOrderTheyHappened) {
  Initialize();
  Arm();
  port.Sent.clear();
  // While the "Deactivated" report is being handled (its handler lets messages through), the
  // sensor's next report arrives: it must not overtake the first.
  bool injected = false;
  platform.OnLogStatus = [&](const std::string&) {
    if (injected) return;
    injected = true;
    form->DeviceEvent(0, sensor::kActivated);
  };
  form->DeviceEvent(0, sensor::kDeactivated);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"16", "64"}));
  EXPECT_EQ(form->Plugin()->StatusCode(), status::Active);
}

TEST_F(Controller, AnErrorInsideAStopStillEndsIt) {
  Initialize();
  Arm();
  sensor->ThrowOnDeactivate = true;
  Command(cmd::StopCapture);
  ASSERT_EQ(platform.MessageBoxes.size(), 1u);
  EXPECT_EQ(platform.MessageBoxes[0], "doStopCapture error: 5\r\nthe sensor did not answer");
  EXPECT_FALSE(form->StopRunning());
  EXPECT_FALSE(form->SensorOpen());
  form->Form_QueryUnload();  // a later close is not deferred for ever
  EXPECT_TRUE(form->Gate().Marked());
}

TEST_F(Controller, TheWatchdogClosesThePlugInWhenTheHostIsGone) {
  Initialize();
  form->OnTimer(ControllerTimer::tmrAlive);
  EXPECT_EQ(form->HostMissCount(), 0);
  platform.Windows.erase(kHost);
  port.Windows.erase(kHost);
  form->OnTimer(ControllerTimer::tmrAlive);
  EXPECT_EQ(form->HostMissCount(), 1);
  EXPECT_FALSE(form->Gate().Closing());
  form->OnTimer(ControllerTimer::tmrAlive);
  EXPECT_EQ(form->HostMissCount(), 2);
  EXPECT_TRUE(form->Gate().Marked());
  EXPECT_GE(platform.OtherWindowsClosed, 1);
  EXPECT_EQ(platform.StatusLine, "QX: (512) : 0 1");

  // After an enumeration the interval is 30 s and one missed tick is enough.
  platform.NextSensor = std::make_unique<FakeSensor>();
  Make();
  ASSERT_EQ(form->Plugin()->WindowProc(kMain, kRegistered, 0x300, 0, nullptr), -1);
  EXPECT_EQ(form->TimerInterval(ControllerTimer::tmrAlive), 30000u);
  form->OnTimer(ControllerTimer::tmrAlive);
  EXPECT_TRUE(form->Gate().Marked());
}

TEST_F(Controller, OnlyTheSensorsInterfaceStartsTheReinitialisation) {
  Initialize();
  const struct {
    std::int32_t type;
    const char* name;
    bool starts;
  } broadcasts[] = {
      {2, "", false},                                                                          // a volume
      {5, "\\\\?\\USBSTOR#Disk&Ven_Stick#1&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}", false},  // a USB stick
      {5, "\\\\?\\USB#VID_5158&PID_4400#4002#{6C477250-0AED-44A8-95B7-992DCA6C7CB9}", true},
  };
  for (const auto& b : broadcasts) {
    form->SysInfo_DeviceArrival(b.type, b.name);
    EXPECT_EQ(platform.Running(ControllerTimer::tmrReInit), b.starts) << b.name;
  }
  platform.StopTimer(ControllerTimer::tmrReInit);
  form->SysInfo_DeviceRemoveComplete(5, "x{6c477250-0aed-44a8-95b7-992dca6c7cb9}");
  EXPECT_TRUE(platform.Running(ControllerTimer::tmrReInit));
}

TEST_F(Controller, TheReinitialisationWaitsForImagesAndReadOutThenRebuildsAndArms) {
  Initialize();
  Arm();
  form->SysInfo_DeviceArrival(5, "\\\\?\\USB#VID_5158&PID_4400#4002#{6c477250-0aed-44a8-95b7-992dca6c7cb9}");
  // An image waiting for delivery holds it back.
  form->ImportFromfile("C:\\nowhere\\20150929_074929_10_10.raw");
  form->OnTimer(ControllerTimer::tmrReInit);
  EXPECT_TRUE(platform.Running(ControllerTimer::tmrReInit));
  EXPECT_EQ(sensor->Resets, 1);               // only the start-up's
  form->OnTimer(ControllerTimer::pollTimer);  // delivered (it fails: no such file; it counts as sent)
  // An exposure being read out holds it back too; an armed sensor is disarmed first.
  sensor->Busy = true;
  form->OnTimer(ControllerTimer::tmrReInit);
  EXPECT_TRUE(platform.Running(ControllerTimer::tmrReInit));
  // An armed sensor is disarmed once, and the same tick goes on: the list is rebuilt (two
  // sensors now), the host gets the capabilities, and with two sensors nothing is armed.
  sensor->Busy = false;
  sensor->Active = true;
  sensor->Serials = {"4001", "4002"};
  port.Sent.clear();
  form->OnTimer(ControllerTimer::tmrReInit);
  EXPECT_EQ(sensor->Deactivations, 1);
  EXPECT_FALSE(platform.Running(ControllerTimer::tmrReInit));
  EXPECT_EQ(sensor->Resets, 3);  // start-up, the rebuild's own, the enumeration's
  EXPECT_EQ(form->Devices().Count(), 2);
  const auto capabilities = std::find_if(port.Sent.begin(), port.Sent.end(),
                                         [](const testing::SentMessage& m) { return m.Code == cmd::GetCapabilities; });
  EXPECT_NE(capabilities, port.Sent.end());
  EXPECT_EQ(sensor->Activated.size(), 1u);

  // One sensor again: it is armed after the settle wait.
  sensor->Serials = {"4002"};
  form->SysInfo_DeviceRemoveComplete(5, "{6c477250-0aed-44a8-95b7-992dca6c7cb9}");
  form->OnTimer(ControllerTimer::tmrReInit);
  EXPECT_EQ(sensor->Activated.size(), 2u);
  EXPECT_EQ(form->Devices().Count(), 1);
}

TEST_F(Controller, WithCaptureDisabledANewSensorIsListedAndReportedButNotArmed) {
  Initialize();
  Settings("CAD");
  sensor->Serials = {"4001", "4002"};
  form->SysInfo_DeviceArrival(5, "{6c477250-0aed-44a8-95b7-992dca6c7cb9}");
  port.Sent.clear();
  form->OnTimer(ControllerTimer::tmrReInit);
  EXPECT_EQ(form->Devices().Count(), 2);
  ASSERT_FALSE(port.Sent.empty());
  EXPECT_EQ(port.Sent[0].Code, cmd::GetCapabilities);
  EXPECT_TRUE(sensor->Activated.empty());
}

TEST_F(Controller, TheSetupRunsAroundItsDialogAndRefusesASecondRunMeanwhile) {
  Initialize();
  Arm();
  port.Sent.clear();
  platform.WhileSetupShows = [this] {
    EXPECT_TRUE(platform.SetupLoaded);
    EXPECT_TRUE(form->ActivationBusy());
    EXPECT_EQ(sensor->Deactivations, 1);  // capture stopped before the dialog shows
    EXPECT_EQ(form->Plugin()->StatusCode(), status::Idle);
    Command(cmd::ActivateSetup);  // the host asks again: refused
    form->mnuSetup_Click();
    form->Form_QueryUnload();  // a close is refused while the dialog is open
  };
  Command(cmd::ActivateSetup);
  EXPECT_EQ(platform.SetupLoads, 1);
  EXPECT_FALSE(platform.SetupLoaded);  // unloaded at the end
  EXPECT_FALSE(form->Gate().Closing());
  EXPECT_TRUE(platform.Logged("Setup"));
  // The capabilities went to the host and the one sensor is armed again.
  bool capabilities = false;
  for (const auto& m : port.Sent) capabilities = capabilities || m.Code == cmd::GetCapabilities;
  EXPECT_TRUE(capabilities);
  EXPECT_EQ(sensor->Activated.size(), 2u);
}

TEST_F(Controller, ASetupAskedForWhileTheDialogLoadsIsRefusedAndLeavesTheFirstAlone) {
  Initialize();
  platform.WhileSetupLoads = [this] { Command(cmd::ActivateSetup); };
  bool shown = false;
  platform.WhileSetupShows = [&] { shown = platform.SetupLoaded; };
  Command(cmd::ActivateSetup);
  EXPECT_EQ(platform.SetupLoads, 1);
  EXPECT_TRUE(shown);  // the first setup's dialog was still loaded when it showed
  EXPECT_FALSE(form->SetupRunning());
}

TEST_F(Controller, ADialogThatCannotBeMadeLeavesCaptureAlone) {
  Initialize();
  Arm();
  platform.SetupLoadSucceeds = false;
  Command(cmd::ActivateSetup);
  EXPECT_EQ(sensor->Deactivations, 0);
  EXPECT_EQ(form->Plugin()->StatusCode(), status::Active);
  EXPECT_TRUE(platform.Logged("The setup dialog could not be opened"));
}

TEST_F(Controller, OkThatChangesVisibleMovesTheWindowAtOnce) {
  Initialize();  // the owner window is a child of the host's window
  ASSERT_EQ(platform.Parenting, (std::vector<std::string>{"child of 512"}));
  const struct {
    std::int16_t visible;
    bool shown;
    bool topmost;
    const char* parenting;
  } cases[] = {{1, true, true, "back under 16"}, {0, false, false, "child of 512"}};
  for (const auto& c : cases) {
    platform.WhileSetupShows = [&] { settings.Visible = c.visible; };
    platform.SetupOutcome = {true, true};
    platform.Topmost = false;
    Command(cmd::ActivateSetup);
    EXPECT_EQ(platform.Visible, c.shown) << c.visible;
    EXPECT_EQ(platform.Topmost, c.topmost) << c.visible;
    EXPECT_EQ(platform.Parenting.back(), c.parenting) << c.visible;
  }
  // Cancel changes nothing.
  const std::size_t moves = platform.Parenting.size();
  platform.SetupOutcome = {false, false};
  platform.WhileSetupShows = nullptr;
  Command(cmd::ActivateSetup);
  EXPECT_EQ(platform.Parenting.size(), moves);
  EXPECT_FALSE(platform.Visible);
}

TEST_F(Controller, TheHostsShutdownDuringTheDialogEndsTheSetupWithoutArming) {
  Initialize();
  platform.WhileSetupShows = [this] { Command(cmd::ShutdownPlugin); };
  Command(cmd::ActivateSetup);
  EXPECT_FALSE(platform.SetupLoaded);
  form->OnTimer(ControllerTimer::tmrGetStatus);  // the deferred shutdown
  EXPECT_TRUE(form->Gate().Marked());
  EXPECT_TRUE(sensor->Activated.empty());
}

TEST_F(Controller, TheStatusDisplayFollowsTheStatus) {
  const struct {
    std::int32_t code;
    bool scan, start, setup, abort;
    std::string line;
    StatusLineColour colour;
  } rows[] = {
      {0, false, false, true, false, "text 2020", StatusLineColour::Red},
      {16, true, true, true, false, "text 2030", StatusLineColour::ButtonText},
      {32, true, false, false, false, "working", StatusLineColour::ButtonText},  // cmdScan as it was
      {64, true, false, true, true, "working", StatusLineColour::ButtonText},    // line unchanged
  };
  for (const auto& r : rows) {
    form->Plugin()->ExStatusCode(r.code, r.code == 32 ? "working" : "");
    EXPECT_EQ(platform.Display.ScanEnabled, r.scan) << r.code;
    EXPECT_EQ(platform.Display.StartCapture, r.start) << r.code;
    EXPECT_EQ(platform.Display.Setup, r.setup) << r.code;
    EXPECT_EQ(platform.Display.AbortCapture, r.abort) << r.code;
    EXPECT_EQ(platform.StatusLine, r.line) << r.code;
    EXPECT_EQ(platform.LineColour, r.colour) << r.code;
  }
}

TEST_F(Controller, InitializeAdoptsTheHostsWindowAndShutdownPutsItBack) {
  Initialize();
  EXPECT_EQ(form->HostWindow(), kHost);
  EXPECT_EQ(form->OldParent(), FakePlatform::kDesktop);
  EXPECT_EQ(form->MessageOwner(), kHost);
  EXPECT_EQ(platform.Parenting, (std::vector<std::string>{"child of 512"}));
  Arm();
  Command(cmd::ShutdownPlugin);
  EXPECT_EQ(sensor->Deactivations, 1);
  EXPECT_EQ(platform.Parenting.back(), "back under 16");
  EXPECT_EQ(form->OldParent(), 0u);
  EXPECT_EQ(LastStatus(), "0");
  EXPECT_TRUE(form->Gate().Marked());
}

// A raw file as the sensor component writes it: 16-bit samples, a gradient, named by its size.
std::string WriteRaw(const std::string& folder, const std::string& stamp, std::uint32_t w, std::uint32_t h) {
  const std::string path = folder + "/" + stamp + "_" + std::to_string(w) + "_" + std::to_string(h) + ".raw";
  std::ofstream out(path, std::ios::binary);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint16_t v = static_cast<std::uint16_t>(400 + (x * 7 + y * 13) % 3000);
      out.put(static_cast<char>(v & 0xFF));
      out.put(static_cast<char>(v >> 8));
    }
  return path;
}

class Images : public Controller {
 protected:
  std::string folder;
  void SetUp() override {
    Controller::SetUp();
    folder = (std::filesystem::temp_directory_path() /
              ("qx_ctl_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                 .string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    settings.DataFolder = folder;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::vector<testing::SentMessage> ImageMessages() const {
    std::vector<testing::SentMessage> out;
    for (const auto& m : port.Sent)
      if (m.Code == cmd::ImageCapturedEx) out.push_back(m);
    return out;
  }
};

TEST_F(Images, ARawFileBecomesAFinishedImageAtTheHost) {
  settings.BitDepth = 8;
  settings.CornerColor = 0;
  Initialize();
  Arm();
  sensor->Active = false;  // one exposure per arming
  const std::string raw = WriteRaw(folder, "20150929_074929", 300, 1700);
  form->DeviceImage(0, raw);
  EXPECT_TRUE(platform.Logged("Image received: " + raw));
  EXPECT_TRUE(platform.Logged("Images in queue: 1"));
  form->OnTimer(ControllerTimer::pollTimer);

  const auto images = ImageMessages();
  ASSERT_EQ(images.size(), 1u);
  const auto r = images[0].As<ExImageCapturedRecord>();
  EXPECT_EQ(r.Base.ImageID, 1);
  EXPECT_EQ(r.Base.Width, 300);
  EXPECT_EQ(r.Base.Height, 1694);  // 3 rows off the top and 3 off the bottom
  EXPECT_DOUBLE_EQ(r.Base.WidthMm, 6.0);
  EXPECT_DOUBLE_EQ(r.Base.HeightMm, 1694 * 0.02);
  const auto when = image::FromOleDate(r.Base.CaptureTime);
  ASSERT_TRUE(when);
  EXPECT_EQ(image::FormatDateTime(*when), "2015-09-29 07:49:29");
  EXPECT_EQ(r.Base.SensorNo, 1);
  EXPECT_EQ(r.Base.Kind, 0x8002);

  // The data is a TIFF of the finished image that an independent decoder reads back.
  image::Bitmap b;
  image::TiffInfo info;
  ASSERT_EQ(image::DecodeTiff(images[0].Bytes.data() + 2376, static_cast<std::size_t>(r.Base.DataSize), b, &info),
            image::ImageError::Ok);
  EXPECT_EQ(info.Width, 300u);
  EXPECT_EQ(info.Height, 1694u);
  EXPECT_EQ(info.BitsPerPixel, 8);
  EXPECT_EQ(info.DateTime, "2015:09:29 07:49:29");
  EXPECT_EQ(info.Software, "QRT4400X Plugin");
  // Sensor and plug-in information went first, and the enhancement ran with its parameters.
  ASSERT_GE(port.Sent.size(), 3u);
  EXPECT_EQ(platform.Enhancers, 1);
  EXPECT_TRUE(platform.Logged("Image sent, colorcount: 256, W: 300, H: 1694"));
  EXPECT_EQ(sensor->Activated.size(), 2u);  // armed again
}

TEST_F(Images, ASimulatedSensorSaysSoWhereverItIsSeenAndARealOneNever) {
  settings.BitDepth = 8;
  for (const bool simulated : {false, true}) {
    SCOPED_TRACE(simulated ? "simulated" : "real");
    form.reset();
    platform.NextSensor = std::make_unique<FakeSensor>();
    sensor = platform.NextSensor.get();
    sensor->Simulates = simulated;
    port.Sent.clear();
    Make();
    const auto shown = [&](const std::string& text) { return simulated ? "SIMULATED - " + text : text; };
    EXPECT_EQ(platform.Caption, shown("QRT4400X Plugin"));
    EXPECT_EQ(platform.StatusLine, shown("text 2020"));
    Initialize();
    form->OnTimer(ControllerTimer::tmrAlive);
    EXPECT_EQ(platform.StatusLine, shown("QX: (512) : 1 0"));
    Arm();
    EXPECT_EQ(platform.StatusLine, shown("Ready for exposure!"));
    // The status codes and texts the host gets stay as they are.
    EXPECT_EQ(Statuses().back(), "64");

    Command(cmd::GetSensorInformation, 1);
    ASSERT_FALSE(port.Sent.empty());
    ASSERT_EQ(port.Sent.back().Code, cmd::GetSensorInformation);
    const auto info = port.Sent.back().As<SensorInformationRecord>();
    const std::string tail = simulated ? " SIMULATED" : "";
    EXPECT_EQ(ReadAnsiField(info.Description), "0 Q44004 4001" + tail);
    EXPECT_EQ(ReadAnsiField(info.Identification), "Q44004 / 4001" + tail);

    sensor->Active = false;
    form->DeviceImage(0, WriteRaw(folder, "20150929_074929", 64, 64));
    form->OnTimer(ControllerTimer::pollTimer);
    const auto images = ImageMessages();
    ASSERT_EQ(images.size(), 1u);
    const auto r = images[0].As<ExImageCapturedRecord>();
    image::TiffInfo tiff;
    ASSERT_EQ(image::ReadTiffInfo(images[0].Bytes.data() + 2376, static_cast<std::size_t>(r.Base.DataSize), tiff),
              image::ImageError::Ok);
    EXPECT_EQ(tiff.Description, simulated ? "SIMULATED" : "");
    EXPECT_EQ(tiff.Software, "QRT4400X Plugin");
  }
}

TEST_F(Images, TheHostConfirmsByTheNumberItReceivedAndNewestGoFirst) {
  Initialize();
  Arm();
  sensor->Active = false;
  form->DeviceImage(0, WriteRaw(folder, "20150929_074929", 64, 64));
  form->DeviceImage(0, WriteRaw(folder, "20150929_074930", 64, 64));
  form->OnTimer(ControllerTimer::pollTimer);
  form->OnTimer(ControllerTimer::pollTimer);
  const auto images = ImageMessages();
  ASSERT_EQ(images.size(), 2u);
  // The newer image first; each numbered by the hand-over.
  EXPECT_EQ(image::FormatDateTime(*image::FromOleDate(images[0].As<ExImageCapturedRecord>().Base.CaptureTime)),
            "2015-09-29 07:49:30");
  EXPECT_EQ(images[0].As<ExImageCapturedRecord>().Base.ImageID, 1);
  EXPECT_EQ(images[1].As<ExImageCapturedRecord>().Base.ImageID, 2);

  Command(cmd::ImageStored, 2);
  Command(cmd::ImageStored, 7);  // no such image: nothing changes
  form->OnTimer(ControllerTimer::pollTimer);
  EXPECT_EQ(form->Queue().Count(), 1);
  Command(cmd::ImageStored, 1);
  ASSERT_TRUE(platform.Running(ControllerTimer::pollTimer));
  form->OnTimer(ControllerTimer::pollTimer);
  EXPECT_TRUE(form->Queue().Empty());
  EXPECT_FALSE(platform.Running(ControllerTimer::pollTimer));
}

TEST_F(Images, AnImageTheHostDoesNotTakeStaysAsItsRawFileAndIsNamed) {
  Initialize();
  const std::string raw = WriteRaw(folder, "20150929_074929", 64, 64);
  form->ImportFromfile(raw);
  port.SendResult = 0;
  form->OnTimer(ControllerTimer::pollTimer);
  ASSERT_EQ(port.Dialogs.size(), 1u);
  EXPECT_NE(port.Dialogs[0].find("The raw image stays in: " + raw), std::string::npos);
  EXPECT_TRUE(platform.Logged("Image not delivered; the raw image stays in " + raw));
  EXPECT_TRUE(std::filesystem::exists(raw));
  EXPECT_EQ(form->Queue().Entries()[0]->State, kImageSent);  // not sent again
}

TEST_F(Images, BadRawFilesEndInTheGrabFrameMessage) {
  Initialize();
  const std::string shortFile = folder + "/20150929_074929_64_64.raw";
  std::ofstream(shortFile, std::ios::binary) << "too short";
  for (const std::string& path : {shortFile, folder + "/20150929_074929.raw", folder + "/missing_10_10.raw"}) {
    port.Dialogs.clear();
    form->ImportFromfile(path);
    form->OnTimer(ControllerTimer::pollTimer);
    ASSERT_EQ(port.Dialogs.size(), 1u) << path;
    EXPECT_EQ(port.Dialogs[0].rfind("frmMain.GrabFrame error: ", 0), 0u) << port.Dialogs[0];
    EXPECT_NE(port.Dialogs[0].find(path), std::string::npos) << port.Dialogs[0];
  }
  EXPECT_TRUE(ImageMessages().empty());
}

TEST_F(Images, AnImageThatFailsBeforeTheHandOverCannotBeConfirmedAndStopsTheDeliveryTimer) {
  Initialize();
  const std::string shortFile = folder + "/20150929_074928_64_64.raw";
  std::ofstream(shortFile, std::ios::binary) << "too short";
  form->ImportFromfile(shortFile);
  form->OnTimer(ControllerTimer::pollTimer);
  ASSERT_EQ(form->Queue().Count(), 1);
  EXPECT_EQ(form->Queue().Entries()[0]->ImageID, 0);  // no number the host could confirm
  form->OnTimer(ControllerTimer::pollTimer);          // the arming after it started the timer once more
  EXPECT_FALSE(platform.Running(ControllerTimer::pollTimer));
  // The next image gets the host's number 1, as the failed one had frmMain's number 1 before.
  form->ImportFromfile(WriteRaw(folder, "20150929_074929", 64, 64));
  form->OnTimer(ControllerTimer::pollTimer);
  ASSERT_EQ(ImageMessages().size(), 1u);
  Command(cmd::ImageStored, 1);
  form->OnTimer(ControllerTimer::pollTimer);
  ASSERT_EQ(form->Queue().Count(), 1);
  EXPECT_EQ(form->Queue().Entries()[0]->sPath, shortFile);  // the delivered one left, not the failed one
}

TEST_F(Images, ACloseDeferredDuringAStopIsNotOvertakenByAnImageDeliveredMeanwhile) {
  Initialize();
  Arm();
  const std::string raw = WriteRaw(folder, "20150929_074929", 64, 64);
  sensor->Busy = true;  // still reading out: the stop waits and processes messages
  platform.DuringWaits.push_back([&] {
    form->Form_QueryUnload();  // deferred until the stop ends
    ASSERT_EQ(form->tmrGetStatusTag(), kCloseTag);
    form->DeviceImage(0, raw);
    form->OnTimer(ControllerTimer::pollTimer);  // the image goes to the host; nothing is armed
    sensor->Busy = false;
  });
  Command(cmd::StopCapture);
  EXPECT_EQ(ImageMessages().size(), 1u);
  EXPECT_EQ(form->tmrGetStatusTag(), kCloseTag);
  form->OnTimer(ControllerTimer::tmrGetStatus);
  EXPECT_TRUE(form->Gate().Marked());
  EXPECT_EQ(sensor->Activated.size(), 1u);  // only the first arming
}

TEST_F(Images, ATickInsideADeliverysWaitsDoesNotTakeTheSameImageAgain) {
  Initialize();
  form->ImportFromfile(WriteRaw(folder, "20150929_074929", 64, 64));
  // Inside the delivery's first send to the host, the host arms the sensor (which enables the
  // delivery timer) and the timer ticks.
  bool once = false;
  port.OnSend = [&] {
    if (once) return;
    once = true;
    Command(cmd::ActivateCapture, 1);
    form->OnTimer(ControllerTimer::pollTimer);
  };
  form->OnTimer(ControllerTimer::pollTimer);
  port.OnSend = nullptr;
  EXPECT_EQ(ImageMessages().size(), 1u);  // delivered once, not twice
}

TEST_F(Images, CornersAndOldFiles) {
  settings.CornerColor = 1;  // grey
  settings.Enhance = false;  // only the sensor's range mapped, so the grey is known
  settings.BitDepth = 16;
  Initialize();
  // The leg is 272 pixels for a raw image more than 1600 rows high, else 117; after the crop
  // the corners are painted again with the finished image's height (1594 or 1595: 117). Row 0
  // of the finished image is row 3 of the raw one, where a 272 leg still covers 269 pixels.
  const struct {
    std::uint32_t height;
    std::uint32_t lastGrey;
  } cases[] = {{1600, 116}, {1601, 268}};
  for (const auto& c : cases) {
    const std::uint32_t height = c.height;
    port.Sent.clear();
    form->ImportFromfile(WriteRaw(folder, "20150929_0749" + std::to_string(height % 100), 800, height));
    form->OnTimer(ControllerTimer::pollTimer);
    const auto images = ImageMessages();
    ASSERT_EQ(images.size(), 1u);
    const auto r = images[0].As<ExImageCapturedRecord>();
    image::Bitmap b;
    ASSERT_EQ(image::DecodeTiff(images[0].Bytes.data() + 2376, static_cast<std::size_t>(r.Base.DataSize), b),
              image::ImageError::Ok);
    // The corners painted after the finishing are exact grey; what only the paint on the raw
    // image (at the sensor's 12 bits) covers went through the unenhanced mapping of the
    // sensor's range like every other raw level.
    image::Bitmap rawGrey;
    rawGrey.Width = rawGrey.Height = 1;
    rawGrey.BitsPerPixel = image::kSensorBits;
    rawGrey.Samples = {image::GreyLevel({127, 127, 127}, image::kSensorBits)};
    const std::uint16_t grey = c.lastGrey < 117
                                   ? image::GreyLevel({127, 127, 127}, 16)
                                   : enhance::MapSensorRange(rawGrey, image::kCorrectedFrameRange, 16).At(0, 0);
    EXPECT_EQ(b.At(c.lastGrey, 0), grey) << height;
    EXPECT_NE(b.At(c.lastGrey + 1, 0), grey) << height;
    EXPECT_EQ(b.At(799 - c.lastGrey, 0), grey) << height;  // the other corner
    EXPECT_NE(b.At(799 - c.lastGrey - 1, 0), grey) << height;
  }

  // Only raw files older than 14 days whose image the host confirmed go, with their previews;
  // one the host never had stays however old it is, and so do other files.
  const std::string record = folder + "\\QRT4400X_Delivered.txt";
  platform.TextFiles[record] = {"old.RAW", "new.raw", "old.raw", "gone.raw"};
  platform.Files = {{folder + "\\old.RAW", 15},
                    {folder + "\\new.raw", 13},
                    {folder + "\\old.tif", 30},
                    {folder + "\\old.raw", 14.5},
                    {folder + "\\never.raw", 40}};
  form->Form_QueryUnload();
  ASSERT_TRUE(form->UnloadIfMarked());
  EXPECT_EQ(platform.Deleted, (std::vector<std::string>{folder + "\\old.RAW", folder + "\\old_preview.tif",
                                                        folder + "\\old.raw", folder + "\\old_preview.tif"}));
  EXPECT_EQ(platform.TextFiles[record], (std::vector<std::string>{"new.raw"}));
}

TEST_F(Images, TheEnhancementsParametersComeFromTheDefaultsOnFirstUse) {
  Initialize();
  form->ImportFromfile(WriteRaw(folder, "20150929_074929", 64, 64));
  form->OnTimer(ControllerTimer::pollTimer);
  // The library found nothing stored and asked; the handlers stored the defaults.
  const std::string key = settings.PluginKey + "\\Enhancement\\Device0";
  const auto* radius = platform.Registry.Get(registry::Root::LocalMachine, key, "SharpenRadius");
  ASSERT_NE(radius, nullptr);
  EXPECT_EQ(registry::ValueText(*radius), "500");
}

TEST_F(Images, TheEnhancementSettingsGetTheControllersAnswersEvenWhenAnImageIsFinishedMeanwhile) {
  Initialize();
  const std::string raw = WriteRaw(folder, "20150929_074929", 64, 64);
  settings.Visible = 1;
  platform.WhileEnhanceDialogShows = [&](enhance::EnhancementLibrary& library) {
    // An image finished while the dialog is open uses its own enhancement object ...
    form->ImportFromfile(raw);
    form->OnTimer(ControllerTimer::pollTimer);
    ASSERT_EQ(ImageMessages().size(), 1u);
    // ... and afterwards the dialog's object still gets the defaults it asks for.
    library.Parameters(3);
  };
  form->cmdEnhance_Click(0x300);
  ASSERT_EQ(platform.EnhanceDialogs.size(), 1u);
  EXPECT_EQ(platform.EnhanceDialogs[0].Owner, 0x300u);
  EXPECT_TRUE(platform.EnhanceDialogs[0].KeepOnTop);
  EXPECT_EQ(platform.Enhancers, 2);
  const auto* radius = platform.Registry.Get(registry::Root::LocalMachine,
                                             settings.PluginKey + "\\Enhancement\\Device3", "SharpenRadius");
  ASSERT_NE(radius, nullptr);
  EXPECT_EQ(registry::ValueText(*radius), "500");
}

// The order in which the host, the sensor, the timers and the window system act around one
// exposure. Whatever the order, the exposure reaches the host exactly once, nothing arms the
// sensor after the host stopped it, and the host's last status is the true one.
struct EventOrderCase {
  const char* name;
  // Plays the events after the sensor was armed and reported "Image detected"; `raw` is the
  // exposure's file, which the sensor delivers somewhere in the play.
  std::function<void(class EventOrder&, const std::string& raw)> play;
  std::vector<std::string> statuses;  // every status the host sees from "Image detected" on
  std::size_t armings;                // how often the play armed the sensor
  bool armedAtEnd;
};

class EventOrder : public Images {
 public:
  using Images::Command;
  using Images::folder;
  using Images::form;
  using Images::ImageMessages;
  using Images::Initialize;
  using Images::platform;
  using Images::port;
  using Images::sensor;
  using Images::Settings;
  using Images::settings;
  using Images::SetUp;
  using Images::Statuses;
  using Images::TearDown;
  void Tick(ControllerTimer t) { form->OnTimer(t); }
  void Expose(const std::string& raw) {
    sensor->Active = false;  // one exposure per arming
    form->DeviceImage(0, raw);
  }
  // Runs `action` inside the next send to the host (once).
  void DuringNextSend(std::function<void()> action) {
    port.OnSend = [action, done = false]() mutable {
      if (done) return;
      done = true;
      action();
    };
  }
  void TestBody() override {}
};

const std::string kSensorInterface = "\\\\?\\USB#VID_5158&PID_4400#4001#{6c477250-0aed-44a8-95b7-992dca6c7cb9}";

const EventOrderCase kEventOrders[] = {
    {"stop after Image captured",
     [](EventOrder& t, const std::string& raw) {
       t.Expose(raw);
       t.Command(cmd::StopCapture);
       t.Tick(ControllerTimer::pollTimer);
     },
     {"32", "32 Image captured", "32 Deactivating", "16", "32 Sending captured image.", "16"},
     0,
     false},
    {"stop during the read-out",
     [](EventOrder& t, const std::string& raw) {
       t.sensor->Busy = true;
       t.platform.DuringWaits.push_back([&t, raw] {
         t.sensor->Busy = false;
         t.Expose(raw);
         t.form->DeviceEvent(0, sensor::kDeactivated);
         t.Tick(ControllerTimer::pollTimer);  // the delivery tick comes inside the stop's wait
       });
       t.Command(cmd::StopCapture);
     },
     {"32", "32 Deactivating", "32 Image captured", "16", "32 Sending captured image.", "32 Deactivating", "16"},
     0,
     false},
    {"a stop whose sensor reports inside the busy wait",
     [](EventOrder& t, const std::string& raw) {
       t.Expose(raw);
       t.Tick(ControllerTimer::pollTimer);  // delivered and armed again
       t.form->DeviceEvent(0, sensor::kActivated);
       t.sensor->Busy = true;
       t.platform.DuringWaits.push_back([&t] {
         t.sensor->Busy = false;
         t.sensor->Active = false;
         t.form->DeviceEvent(0, sensor::kDeactivated);
       });
       t.Command(cmd::StopCapture);
     },
     {"32", "32 Image captured", "32 Sending captured image.", "32 Starting QRT4400X", "32 Ready for exposure!", "64",
      "32 Deactivating", "16", "32 Deactivating", "16"},
     1,
     false},
    {"CAD with a pending activation",
     [](EventOrder& t, const std::string& raw) {
       t.Expose(raw);
       t.sensor->Busy = true;  // a read-out defers the host's next activation
       t.Command(cmd::ActivateCapture, 1);
       t.Settings("CAD");
       t.sensor->Busy = false;
       t.Tick(ControllerTimer::tmrGetStatus);
       t.Tick(ControllerTimer::pollTimer);
     },
     {"32", "32 Image captured", "32 Reactivating", "32 Deactivating", "16", "32 Sending captured image.", "16"},
     0,
     false},
    {"re-initialisation during a delivery",
     [](EventOrder& t, const std::string& raw) {
       t.Expose(raw);
       t.DuringNextSend([&t] {
         t.form->SysInfo_DeviceArrival(5, kSensorInterface);
         t.Tick(ControllerTimer::tmrReInit);  // waits: the image is still on its way
       });
       t.Tick(ControllerTimer::pollTimer);
       t.form->DeviceEvent(0, sensor::kActivated);
       t.Tick(ControllerTimer::tmrReInit);
     },
     {"32", "32 Image captured", "32 Sending captured image.", "32 Starting QRT4400X", "32 Ready for exposure!", "64",
      "32 Deactivating", "16", "32 Activating", "32 Starting QRT4400X", "32 Ready for exposure!"},
     2,
     true},
    {"unplug mid-send",
     [](EventOrder& t, const std::string& raw) {
       t.Expose(raw);
       t.DuringNextSend([&t] {
         t.sensor->Serials.clear();
         t.form->SysInfo_DeviceRemoveComplete(5, kSensorInterface);
         t.Tick(ControllerTimer::tmrReInit);
       });
       t.Tick(ControllerTimer::pollTimer);
       t.Tick(ControllerTimer::tmrReInit);
     },
     {"32", "32 Image captured", "32 Sending captured image.", "32 Starting QRT4400X", "32 Ready for exposure!",
      "32 Deactivating", "16"},
     1,  // armed again after the delivery, before the removal was handled
     false},
    {"close with a waiting image",
     [](EventOrder& t, const std::string& raw) {
       t.Expose(raw);
       t.form->Form_QueryUnload();
       t.Tick(ControllerTimer::pollTimer);  // nothing while closing: the unload delivers
       ASSERT_TRUE(t.form->UnloadIfMarked());
     },
     {"32", "32 Image captured", "32 Deactivating", "16", "0"},
     0,
     false},
    {"ImageStored for an entry still waiting",
     [](EventOrder& t, const std::string& raw) {
       t.Expose(raw);
       t.Command(cmd::ImageStored, 0);  // the queue's own number of the waiting entry
       t.Command(cmd::ImageStored, 1);
       t.Tick(ControllerTimer::pollTimer);
       t.Command(cmd::ImageStored, 1);
       t.Tick(ControllerTimer::pollTimer);
     },
     {"32", "32 Image captured", "32 Sending captured image.", "32 Starting QRT4400X", "32 Ready for exposure!"},
     1,
     true},
};

TEST(EventOrders, EveryExposureReachesTheHostOnceAndTheStatusEndsTrue) {
  for (const EventOrderCase& c : kEventOrders) {
    SCOPED_TRACE(c.name);
    EventOrder t;
    t.SetUp();
    t.settings.OEMName = "QRT4400X";
    t.Initialize();
    t.Command(cmd::ActivateCapture, 1);
    t.form->DeviceEvent(0, sensor::kActivated);
    t.form->DeviceEvent(0, sensor::kImageDetected);
    const std::size_t armings = t.sensor->Activated.size();
    const std::size_t before = t.port.Sent.size();
    t.port.Sent.erase(t.port.Sent.begin(), t.port.Sent.begin() + static_cast<std::ptrdiff_t>(before) - 1);
    c.play(t, WriteRaw(t.folder, "20150929_074929", 64, 64));
    EXPECT_EQ(t.ImageMessages().size(), 1u);
    EXPECT_EQ(t.Statuses(), c.statuses);
    EXPECT_EQ(t.form->SensorOpen(), c.armedAtEnd);
    EXPECT_EQ(t.sensor->Activated.size() - armings, c.armings);
    EXPECT_TRUE(t.platform.TimedMessages.empty());
    EXPECT_FALSE(t.platform.Running(ControllerTimer::tmrGetStatus));
    t.TearDown();
  }
}

}  // namespace
}  // namespace qx
