// The sensor component over TKRUSBSim.dll: arm, simulated exposure, raw file, and every event
// delivered by the creating thread's message loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/sensor/sensor_component.h"

namespace qx::sensor {
namespace {

// Records every sink callback as "id text" or "id image" and keeps the latest image path. Foreign
// becomes true if any callback runs on a thread other than the one that constructed the recorder.
class Recorder : public SensorEventSink {
 public:
  std::vector<std::string> Log;
  std::string Image;
  // Captured when the recorder is constructed, which is on the test thread that also creates the
  // component and pumps its messages.
  DWORD Thread = GetCurrentThreadId();
  bool Foreign = false;
  void DeviceEvent(std::int32_t id, const std::string& text) override {
    // The flag is combined with |= so one call from a foreign thread keeps it true for the rest of
    // the test.
    Foreign |= GetCurrentThreadId() != Thread;
    Log.push_back(std::to_string(id) + " " + text);
  }
  void DeviceImage(std::int32_t id, const std::string& path) override {
    Foreign |= GetCurrentThreadId() != Thread;
    Log.push_back(std::to_string(id) + " image");
    Image = path;
  }
};

// Processes window messages until `done`, within a generous limit.
template <typename F>
bool PumpUntil(F done) {
  // Sixty seconds from now; if `done` is still false after that, the function returns false and
  // the caller's ASSERT fails instead of hanging.
  const ULONGLONG limit = GetTickCount64() + 60000;
  while (!done()) {
    if (GetTickCount64() > limit) return false;
    // Sleeps up to 100 ms or until any input arrives, so the loop does not spin; then drains every
    // queued message before checking `done` again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  return true;
}

std::string TempFolder() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  // The process id keeps concurrent test runs apart; GetTempPathA already ends in a backslash, and
  // the returned folder has none.
  std::string folder = std::string(base) + "qx_sensor_win32_" + std::to_string(GetCurrentProcessId());
  // Failure because the folder already exists is ignored, so calling this twice yields the same
  // usable folder.
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

TEST(SensorComponentWin32, SimulatedExposureReachesTheUiThreadAsARawFile) {
  auto component = CreateSensorComponent({true, {}, {}});
  EXPECT_TRUE(component->Simulated());  // the kit's simulation loaded
  Recorder events;
  component->Advise(&events);
  const std::string folder = TempFolder();
  component->Init(folder);
  component->SetIncidentThreshold(700);
  component->SetEndThreshold(500);
  component->SetIntegrationTime(100);
  ASSERT_EQ(component->DeviceCount(), 1);  // the simulator's one sensor
  EXPECT_EQ(component->GetSerialNo(0), "4001");
  EXPECT_EQ(component->GetSensorSize(0), 1);

  component->Activate(0);
  // Activation is reported asynchronously, so the log is still empty when Activate returns; the
  // event only arrives through PumpUntil.
  EXPECT_TRUE(events.Log.empty());  // never inside the call
  ASSERT_TRUE(PumpUntil([&] { return !events.Log.empty(); }));
  EXPECT_EQ(events.Log[0], "0 Activated sensor");
  ASSERT_TRUE(component->TriggerSimulatedExposure(0));
  ASSERT_TRUE(PumpUntil([&] { return !events.Image.empty(); }));
  EXPECT_EQ(events.Log, (std::vector<std::string>{"0 Activated sensor", "0 Image detected", "0 image"}));
  EXPECT_FALSE(events.Foreign);

  // The base name: date, time, width, height.
  const std::string name = events.Image.substr(events.Image.find_last_of('\\') + 1);
  // The length is compared against a pattern; the first 15 characters are the date and time plus
  // their separator, so substr(15) keeps only the size suffix.
  ASSERT_EQ(name.size(), std::string("YYYYMMDD_HHMMSS_1004_1500.raw").size()) << name;
  EXPECT_EQ(name.substr(15), "_1004_1500.raw");
  EXPECT_EQ(events.Image.substr(0, folder.size()), folder);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(events.Image.c_str(), GetFileExInfoStandard, &data));
  // Two bytes per pixel: 1004 * 1500 * 2 = 3,012,000 bytes, well within the low DWORD.
  EXPECT_EQ(data.nFileSizeLow, 1004u * 1500u * 2u);
  EXPECT_FALSE(component->IsActive(-1));

  component->Activate(0);
  component->Deactivate(-1);
  ASSERT_TRUE(PumpUntil([&] { return events.Log.back() == "0 Deactivated sensor"; }));
  component->ResetDevices();
  // The component is destroyed before cleanup, and the file is deleted first because
  // RemoveDirectoryA only removes an empty folder.
  component.reset();
  DeleteFileA(events.Image.c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST(SensorComponentWin32, RealLibraryFindsNoSensorAndSimulatesNothing) {
  auto component = CreateSensorComponent({false, {}, {}});
  EXPECT_FALSE(component->Simulated());
  Recorder events;
  component->Advise(&events);
  EXPECT_EQ(component->DeviceCount(), 0);
  EXPECT_FALSE(component->TriggerSimulatedExposure(0));
  component->Activate(0);
  ASSERT_TRUE(PumpUntil([&] { return !events.Log.empty(); }));
  // Even without a sensor, Activate answers only through the message loop; 5 is the same code
  // TKRUSB.dll returns in the other test for a slot with no sensor.
  EXPECT_EQ(events.Log[0], "0 Cancelled with code 5");
}

TEST(SensorComponentWin32, TheLibrariesComeFromTheFolderNamed) {
  // A folder without the kit: no simulation, whatever the program's own folder holds.
  auto elsewhere = CreateSensorComponent({true, {}, TempFolder()});
  EXPECT_EQ(elsewhere->DeviceCount(), 0);
  EXPECT_FALSE(elsewhere->TriggerSimulatedExposure(0));
  elsewhere.reset();
  // The program's own folder named: the kit's simulation there, as with no folder named.
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  // Keeps everything before the last backslash, turning the executable's path into its folder.
  folder = folder.substr(0, folder.find_last_of('\\'));
  auto own = CreateSensorComponent({true, {}, folder});
  EXPECT_GE(own->DeviceCount(), 1);
}

}  // namespace
}  // namespace qx::sensor
