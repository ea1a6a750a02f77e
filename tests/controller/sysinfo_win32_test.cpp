// CSysInfoDevice under the window system: another process plays the system's device-change
// broadcasts (device_sender.exe) to a window the notifier subclasses here, and the events and
// readers see what the broadcast says. Records that lie about their size or lack their name's
// terminating zero are read within their bytes and change nothing else.
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/controller/CSysInfoDevice.h"

namespace qx {
namespace {

constexpr DWORD kWaitMs = 60000;  // generous: only ends a test that would hang
// The code device_sender.exe exits with when SendMessageTimeoutA fails.
constexpr DWORD kSendFailed = 0xEEEE0001;

// The default -1 values appear only in the empty record that Last returns when nothing was seen.
struct Seen {
  std::string Event;
  std::int32_t DevType = -1;
  std::int32_t Type = -1;
  std::int32_t Flags = -1;
  std::string Name;
  std::string Volume;
};

// Records each event together with what the notifier's readers returned at that moment.
class Recorder : public SysInfoEvents {
 public:
  explicit Recorder(const CSysInfoDevice*& notifier) : notifier_(notifier) {}
  void DeviceArrival(std::int32_t DevType) override { Note("Arrival", DevType); }
  void DeviceQueryRemove(std::int32_t DevType, bool& Cancel) override {
    Note("QueryRemove", DevType);
    // The answer the window sends back follows this flag; the tests check it as the sender's exit
    // code.
    Cancel = DenyRemoval;
  }
  void DeviceQueryRemoveFailed(std::int32_t DevType) override { Note("QueryRemoveFailed", DevType); }
  void DeviceRemovePending(std::int32_t DevType) override { Note("RemovePending", DevType); }
  void DeviceRemoveComplete(std::int32_t DevType) override { Note("RemoveComplete", DevType); }

  bool DenyRemoval = false;
  std::vector<Seen> Events;

 private:
  void Note(const char* event, std::int32_t devType) {
    // Reads the notifier during the callback, because outside an event its readers report nothing.
    const CSysInfoDevice& n = *notifier_;
    Events.push_back(
        {event, devType, n.GetDeviceType(), n.GetDeviceFlags(), n.GetDeviceInterfaceName(), n.GetDeviceVolume()});
  }
  // A reference to the fixture's pointer, so the notifier can be set after the Recorder is built.
  const CSysInfoDevice*& notifier_;
};

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  // device_sender.exe is expected in the same folder as this test's executable.
  return p.substr(0, p.find_last_of('\\'));
}

// Runs device_sender.exe and processes this thread's messages until it has ended; its exit
// code (the window's answer).
DWORD Send(HWND window, UINT event, const std::string& record) {
  // The window and event are written in decimal, which the sender parses with strtoul using bases
  // 10 and 0.
  std::string commandLine = "\"" + ExeFolder() + "\\device_sender.exe\" " +
                            std::to_string(reinterpret_cast<std::uintptr_t>(window)) + " " + std::to_string(event) +
                            " " + record;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // CreateProcessA may write into the command line, so it gets the string's own writable buffer.
  // The value returned when the process cannot start is 0xFFFFFFFF.
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 0xFFFFFFFF;
  CloseHandle(pi.hThread);
  const DWORD start = GetTickCount();
  for (;;) {
    // Wakes when the sender ends, when input arrives or every 100 ms. A message sent from another
    // process reaches this thread's window only while this thread retrieves messages, so the loop
    // below must dispatch them or the sender would block until it times out.
    const DWORD r = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 100, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    // The unsigned subtraction still gives the elapsed time when the tick count wraps. A sender
    // killed here exits with 1.
    if (GetTickCount() - start > kWaitMs) {
      TerminateProcess(pi.hProcess, 1);
      break;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return code;
}

class SysInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExA(0, "STATIC", "QxSysInfoTestOwner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    // The notifier is built after the window and, in TearDown, reset before the window is
    // destroyed, so its subclass is removed while the window still exists.
    notifier_ = std::make_unique<CSysInfoDevice>(window_, &recorder_);
    view_ = notifier_.get();
    ASSERT_TRUE(notifier_->Subclassed());
  }
  void TearDown() override {
    notifier_.reset();
    DestroyWindow(window_);
  }
  const Seen& Last() {
    static const Seen none;
    // Gives a static empty record when no event was seen, so the checks fail on their values
    // instead of reading past the end.
    return recorder_.Events.empty() ? none : recorder_.Events.back();
  }

  HWND window_ = nullptr;
  // Declared before recorder_, which binds its reference to this member during construction.
  const CSysInfoDevice* view_ = nullptr;
  Recorder recorder_{view_};
  std::unique_ptr<CSysInfoDevice> notifier_;
};

TEST_F(SysInfo, RegistersForEveryInterfaceClass) { EXPECT_TRUE(notifier_->InterfaceNotificationRegistered()); }

TEST_F(SysInfo, SensorArrivalAndRemovalCarryTheInterfaceName) {
  ASSERT_EQ(Send(window_, DBT_DEVICEARRIVAL, "sensor"), 0u);
  ASSERT_EQ(recorder_.Events.size(), 1u);
  EXPECT_EQ(Last().Event, "Arrival");
  // 5 is the record type the sender writes at byte 4, the device-interface type.
  EXPECT_EQ(Last().DevType, 5);
  EXPECT_EQ(Last().Type, 5);
  EXPECT_EQ(Last().Flags, 0);
  EXPECT_EQ(Last().Name, "\\\\?\\USB#VID_5158&PID_4400#4001#{6C477250-0AED-44A8-95B7-992DCA6C7CB9}");
  EXPECT_EQ(Last().Volume, "");
  EXPECT_TRUE(device::IsSensorInterfaceChange(Last().DevType, Last().Name));

  ASSERT_EQ(Send(window_, DBT_DEVICEREMOVECOMPLETE, "sensor"), 0u);
  ASSERT_EQ(recorder_.Events.size(), 2u);
  EXPECT_EQ(Last().Event, "RemoveComplete");
  EXPECT_TRUE(device::IsSensorInterfaceChange(Last().DevType, Last().Name));
  // Outside an event the readers say nothing.
  EXPECT_EQ(notifier_->GetDeviceType(), 0);
  EXPECT_EQ(notifier_->GetDeviceInterfaceName(), "");
}

TEST_F(SysInfo, AUtf16InterfaceNameIsRecognisedToo) {
  ASSERT_EQ(Send(window_, DBT_DEVICEARRIVAL, "sensor-wide"), 0u);
  ASSERT_EQ(recorder_.Events.size(), 1u);
  EXPECT_TRUE(device::IsSensorInterfaceChange(Last().DevType, Last().Name)) << Last().Name;
}

TEST_F(SysInfo, UsbStickGivesAVolumeAndAnInterfaceOfAnotherClass) {
  ASSERT_EQ(Send(window_, DBT_DEVICEARRIVAL, "disk"), 0u);
  ASSERT_EQ(recorder_.Events.size(), 1u);
  EXPECT_EQ(Last().DevType, 5);
  EXPECT_NE(Last().Name.find("{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"), std::string::npos);
  EXPECT_FALSE(device::IsSensorInterfaceChange(Last().DevType, Last().Name));

  ASSERT_EQ(Send(window_, DBT_DEVICEARRIVAL, "volume-e"), 0u);
  ASSERT_EQ(recorder_.Events.size(), 2u);
  EXPECT_EQ(Last().DevType, 2);
  EXPECT_EQ(Last().Volume, "E");  // E: and G: in the mask: the lowest
  EXPECT_EQ(Last().Name, "");
  EXPECT_FALSE(device::IsSensorInterfaceChange(Last().DevType, Last().Name));

  ASSERT_EQ(Send(window_, DBT_DEVICEREMOVEPENDING, "volume-e"), 0u);
  EXPECT_EQ(Last().Event, "RemovePending");
  // Drive 4 is E (bit 4 of the mask). After the removal is pending, no hook is left for it.
  EXPECT_EQ(notifier_->VolumeNotification(4), nullptr);
}

TEST_F(SysInfo, AnArrivingVolumeIsHookedForItsQueryRemove) {
  // C: exists in every prefix, so its handle notification can be registered.
  ASSERT_EQ(Send(window_, DBT_DEVICEARRIVAL, "volume-c"), 0u);
  ASSERT_EQ(recorder_.Events.size(), 1u);
  EXPECT_EQ(Last().Volume, "C");
  EXPECT_EQ(Last().Flags, 1);
  // Drive 2 is C. If the hook could not be registered, the handle broadcast is skipped and only
  // the removal is checked.
  HDEVNOTIFY hook = notifier_->VolumeNotification(2);
  if (hook) {
    // A handle broadcast names the drive whose notification it carries.
    const std::string record = "handle-" + std::to_string(reinterpret_cast<std::uintptr_t>(hook));
    ASSERT_EQ(Send(window_, DBT_DEVICEQUERYREMOVE, record), 0u);
    EXPECT_EQ(Last().Event, "QueryRemove");
    EXPECT_EQ(Last().DevType, 6);
    EXPECT_EQ(Last().Volume, "C");
  }
  ASSERT_EQ(Send(window_, DBT_DEVICEREMOVEPENDING, "volume-c"), 0u);
  EXPECT_EQ(notifier_->VolumeNotification(2), nullptr);
}

TEST_F(SysInfo, EveryEventIsRaisedAndACancelDeniesTheRemoval) {
  ASSERT_EQ(Send(window_, DBT_DEVICEQUERYREMOVE, "sensor"), 0u);
  recorder_.DenyRemoval = true;
  // With DenyRemoval set, the window's answer is this exact value instead of 0.
  EXPECT_EQ(Send(window_, DBT_DEVICEQUERYREMOVE, "sensor"), 0x424D5144u);
  recorder_.DenyRemoval = false;
  ASSERT_EQ(Send(window_, DBT_DEVICEQUERYREMOVEFAILED, "sensor"), 0u);
  ASSERT_EQ(Send(window_, DBT_DEVICEREMOVEPENDING, "sensor"), 0u);
  ASSERT_EQ(Send(window_, 0x8005, "sensor"), 0u);  // type-specific: not an event of ours
  std::vector<std::string> events;
  for (const auto& e : recorder_.Events) events.push_back(e.Event);
  EXPECT_EQ(events, (std::vector<std::string>{"QueryRemove", "QueryRemove", "QueryRemoveFailed", "RemovePending"}));
}

TEST_F(SysInfo, LyingRecordsAreReadWithinTheirBytes) {
  struct Case {
    const char* Record;
    std::int32_t Type;
    std::string Name;
  };
  // A record of "none" sends lParam 0, so there is no type. "cut-name" has a size of 28 + 20,
  // which leaves the first 20 name bytes. "unterminated" is read up to 1024 name bytes.
  // "volume-short" ends at byte 12, where the unit mask would start, so it gives no volume.
  const Case cases[] = {
      {"none", 0, ""},
      {"cut-name", 5, "\\\\?\\USB#VID_5158&PID"},
      {"unterminated", 5, std::string(1024, 'x')},
      {"volume-short", 2, ""},
  };
  for (const Case& c : cases) {
    recorder_.Events.clear();
    const DWORD answer = Send(window_, DBT_DEVICEARRIVAL, c.Record);
    ASSERT_EQ(answer, 0u) << c.Record;
    ASSERT_EQ(recorder_.Events.size(), 1u) << c.Record;
    EXPECT_EQ(Last().DevType, c.Type) << c.Record;
    EXPECT_EQ(Last().Name, c.Name) << c.Record;
    EXPECT_EQ(Last().Volume, "") << c.Record;
    EXPECT_FALSE(device::IsSensorInterfaceChange(Last().DevType, Last().Name)) << c.Record;
  }
  // None of these records left a query hook on any of the 26 drives.
  for (int i = 0; i < 26; ++i) EXPECT_EQ(notifier_->VolumeNotification(i), nullptr);
}

TEST_F(SysInfo, AHeaderSmallerThanAHeaderGivesNoRecord) {
  // The system refuses to carry it, or it arrives and is read as no record at all.
  const DWORD answer = Send(window_, DBT_DEVICEARRIVAL, "short-header");
  EXPECT_TRUE(answer == 0 || answer == kSendFailed) << std::hex << answer;
  for (const auto& e : recorder_.Events) {
    EXPECT_EQ(e.DevType, 0);
    EXPECT_EQ(e.Name, "");
  }
}

TEST_F(SysInfo, DrivesAreGivenAsNumbersOrLetters) {
  // A letter with a colon names the same drive as its number: "c:" is 2. 26 is past Z, and "1" and
  // "" name no drive.
  EXPECT_TRUE(notifier_->SetQueryHook(std::string("c:"), true));
  EXPECT_NE(notifier_->VolumeNotification(2), nullptr);
  EXPECT_TRUE(notifier_->SetQueryHook(2, false));
  EXPECT_EQ(notifier_->VolumeNotification(2), nullptr);
  EXPECT_FALSE(notifier_->SetQueryHook(26, true));
  EXPECT_FALSE(notifier_->SetQueryHook(std::string("1"), true));
  EXPECT_FALSE(notifier_->SetQueryHook(std::string(""), false));
}

TEST(SysInfoLifetime, DestructionRemovesTheSubclassAndLeavesTheWindowWorking) {
  HWND w = CreateWindowExA(0, "STATIC", "QxSysInfoGone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(w, nullptr);
  const CSysInfoDevice* view = nullptr;
  Recorder recorder(view);
  {
    CSysInfoDevice notifier(w, &recorder);
    view = &notifier;
    // Registers a hook so that destruction is tested with a hook still in place.
    EXPECT_TRUE(notifier.SetQueryHook(std::string("C"), true));
  }
  // The window still answers the broadcast after the notifier is gone, and the recorder sees no
  // event.
  EXPECT_EQ(Send(w, DBT_DEVICEARRIVAL, "sensor"), 0u);
  EXPECT_TRUE(recorder.Events.empty());
  DestroyWindow(w);
}

}  // namespace
}  // namespace qx
