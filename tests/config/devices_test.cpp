/*
 * Tests sensor enumeration and the device collection against two fakes. FakeTenk serves a list of
 * sensors and records each setup call in Calls. FakeHost stands for files, folders, copying and
 * the log, and its WaitSeconds writes into that same Calls list, so the sensor calls and the
 * host's wait can be checked as one ordered trace. EnumerateSensors fills a cDevices list whose
 * members are reached by key (K1, K2, …) or by 1-based position. Separate tests cover the
 * size-class-to-model rule and the collection's key, position and removal rules.
 */
#include "plugin/config/devices.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

namespace qx::config {
namespace {

// Sensors.at() throws std::out_of_range for a bad index, so a wrong index from the code under test
// fails the test loudly.
class FakeTenk : public sensor::SensorComponent {
 public:
  std::vector<std::pair<std::string, std::int32_t>> Sensors;  // serial, size class
  // Ordered trace of setup calls; FakeHost can append its waits here as well.
  std::vector<std::string> Calls;
  void Advise(sensor::SensorEventSink*) override {}
  void Init(const std::string& folder) override { Calls.push_back("Init " + folder); }
  std::int32_t DeviceCount() override {
    Calls.push_back("DeviceCount");
    return static_cast<std::int32_t>(Sensors.size());
  }
  std::string GetSerialNo(std::int32_t i) override { return Sensors.at(i).first; }
  std::int32_t GetSensorSize(std::int32_t i) override { return Sensors.at(i).second; }
  void SetIncidentThreshold(std::int32_t v) override { Calls.push_back("Incident " + std::to_string(v)); }
  void SetEndThreshold(std::int32_t v) override { Calls.push_back("End " + std::to_string(v)); }
  void SetIntegrationTime(std::int32_t v) override { Calls.push_back("Integration " + std::to_string(v)); }
  bool IsActive(std::int32_t) override { return false; }
  bool IsBusy(std::int32_t) override { return false; }
  void Activate(std::int32_t) override {}
  void Deactivate(std::int32_t) override {}
  void ResetDevices() override { Calls.push_back("ResetDevices"); }
  std::int32_t QueryStatus() override {
    Calls.push_back("QueryStatus");
    return 0;
  }
  bool TriggerSimulatedExposure(std::int32_t) override { return false; }
  bool Simulated() const override { return false; }
};

// Files and Folders are the only paths that exist; a path outside them reads as missing.
class FakeHost : public SensorListHost {
 public:
  bool Loaded = true;
  std::set<std::string> Files;
  std::set<std::string> Folders;
  bool CopyFails = false;
  std::vector<std::string> Lines;
  // Points at FakeTenk::Calls when a test wants the waits in the same trace; when null, waits are
  // not recorded.
  std::vector<std::string>* Calls = nullptr;
  bool MainWindowLoaded() override { return Loaded; }
  bool FileExists(const std::string& p) override { return Files.count(p) > 0; }
  bool FolderExists(const std::string& p) override { return Folders.count(p) > 0; }
  // A copy fails when CopyFails is set or the source is not in Files; a successful copy adds the
  // target to Files, so a later FileExists on it is true.
  bool CopyFileOver(const std::string& from, const std::string& to) override {
    if (CopyFails || !Files.count(from)) return false;
    Files.insert(to);
    return true;
  }
  void Log(const std::string& t) override { Lines.push_back(t); }
  void WaitSeconds(int n) override {
    if (Calls) Calls->push_back("Wait " + std::to_string(n));
  }
};

// Only DataFolder is set, so every other setting keeps its default; that is what gives Incident
// 440, End 437 and Integration 500 in the expected trace.
PluginSettingsRecord Settings() {
  PluginSettingsRecord s;
  s.DataFolder = "C:\\Data";
  return s;
}

TEST(Devices, TwoSensorsGiveKeysK1K2InOrder) {
  FakeTenk tenk;
  tenk.Sensors = {{"1001", 1}, {"2002", 2}};
  FakeHost host;
  host.Calls = &tenk.Calls;
  // Only the first sensor's SN<serial>.CAL exists in the data folder, so only it gets a
  // calibration file.
  host.Files.insert("C:\\Data\\SN1001.CAL");
  cDevices list;
  EnumerateSensors(list, tenk, Settings(), host);

  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(std::string("K1"))->DeviceID, 0);
  EXPECT_EQ(list.Item(std::string("K2"))->DeviceID, 1);
  // Item(int) is by 1-based position, Item(string) by key.
  EXPECT_EQ(list.Item(1)->Model, "Q44004");
  EXPECT_EQ(list.Item(2)->DeviceName, "Q44005");
  EXPECT_EQ(list.Item(2)->Size, 2);
  EXPECT_EQ(list.Item(1)->CALFile, "C:\\Data\\SN1001.CAL");
  EXPECT_EQ(list.Item(2)->CALFile, "");
  EXPECT_EQ(host.Lines, (std::vector<std::string>{"Added device: 0 Q44004 1001, CAL: YES",
                                                  "Added device: 1 Q44005 2002, CAL: NO"}));
  // The expected order is Init with the data folder, reset, a one-second wait, the three settings,
  // a status query, and only then the device count.
  EXPECT_EQ(tenk.Calls, (std::vector<std::string>{"Init C:\\Data", "ResetDevices", "Wait 1", "Incident 440", "End 437",
                                                  "Integration 500", "QueryStatus", "DeviceCount"}));
  // DeviceLine shows the 0-based DeviceID, not the 1-based list position.
  EXPECT_EQ(DeviceLine(*list.Item(1)), "0 Q44004, Serial No: 1001, Size #1, Cal: YES");
  EXPECT_EQ(DeviceLine(*list.Item(2)), "1 Q44005, Serial No: 2002, Size #2, Cal: NO");
}

TEST(Devices, SizeClassToModel) {
  // Only size class 1 maps to Q44004; 0, 7 and -1 all fall to Q44005.
  for (auto [size, model] : std::vector<std::pair<int, const char*>>{
           {1, "Q44004"}, {2, "Q44005"}, {0, "Q44005"}, {7, "Q44005"}, {-1, "Q44005"}})
    EXPECT_EQ(ModelForSize(size), model) << size;
}

TEST(Devices, NoSensorsAndNoWindow) {
  FakeTenk tenk;
  FakeHost host;
  cDevices list;
  EnumerateSensors(list, tenk, Settings(), host);
  EXPECT_EQ(list.Count(), 0);
  // An empty sensor list logs a single "No devices found" line.
  EXPECT_EQ(host.Lines, std::vector<std::string>{"No devices found"});

  tenk.Sensors = {{"1", 1}};
  tenk.Calls.clear();
  // Without a loaded main window, enumeration returns before touching the component, so the trace
  // stays empty.
  host.Loaded = false;
  EnumerateSensors(list, tenk, Settings(), host);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(tenk.Calls.empty());
}

TEST(Devices, CentralFolderCopyAndItsFailure) {
  for (bool copyFails : {false, true}) {
    FakeTenk tenk;
    tenk.Sensors = {{"77", 1}};
    FakeHost host;
    host.CopyFails = copyFails;
    // The central folder must exist as a folder and hold SN77.CAL for a copy to be tried.
    host.Folders.insert("\\\\srv\\cal");
    host.Files.insert("\\\\srv\\cal\\SN77.CAL");
    auto s = Settings();
    s.CentralCALFolder = "\\\\srv\\cal";
    cDevices list;
    EnumerateSensors(list, tenk, s, host);
    ASSERT_EQ(list.Count(), 1);
    if (copyFails) {
      EXPECT_EQ(list.Item(1)->CALFile, "");
      EXPECT_EQ(host.Lines.back(), "Added device: 0 Q44004 77, CAL: NO");
      // The copy failure is logged before the device line, and that device is then added without a
      // calibration file.
      EXPECT_EQ(host.Lines.front(), "Could not copy calibration file \\\\srv\\cal\\SN77.CAL to C:\\Data\\SN77.CAL");
    } else {
      EXPECT_EQ(list.Item(1)->CALFile, "C:\\Data\\SN77.CAL");
      EXPECT_EQ(host.Lines, (std::vector<std::string>{"Copied calibration file from central folder.",
                                                      "Added device: 0 Q44004 77, CAL: YES"}));
    }
  }
}

TEST(Devices, EmptySerialStillLooksUpSNdotCAL) {
  FakeTenk tenk;
  tenk.Sensors = {{"", 2}};
  FakeHost host;
  // An empty serial still forms the file name, giving SN.CAL.
  host.Files.insert("C:\\Data\\SN.CAL");
  cDevices list;
  EnumerateSensors(list, tenk, Settings(), host);
  EXPECT_EQ(list.Item(1)->CALFile, "C:\\Data\\SN.CAL");
}

TEST(Devices, CollectionKeysPositionsAndRemoval) {
  cDevices list;
  // The last argument is an optional key; the member added without one cannot be found as K2.
  list.Add(0, "A", true, 0, "1", "A", 1, false, false, "K1");
  list.Add(1, "B", true, 0, "2", "B", 1, false, false);
  list.Add(2, "C", true, 0, "3", "C", 1, false, false, "K3");
  // A duplicate key throws std::invalid_argument.
  EXPECT_THROW(list.Add(3, "D", true, 0, "4", "D", 1, false, false, "K1"), std::invalid_argument);
  // Positions run from 1 to Count, so 0 and Count + 1 both throw.
  EXPECT_THROW(list.Item(0), std::out_of_range);
  EXPECT_THROW(list.Item(4), std::out_of_range);
  EXPECT_THROW(list.Item(std::string("K2")), std::out_of_range);
  EXPECT_THROW(list.Item(std::string("")), std::out_of_range);
  // Removing by key shifts the later members down, so B moves to position 1.
  list.Remove(std::string("K1"));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(1)->DeviceName, "B");
  EXPECT_EQ(list.Item(std::string("K3"))->DeviceName, "C");
  std::string order;
  // Members keeps insertion order after a removal.
  for (const auto& m : list.Members()) order += m->DeviceName;
  EXPECT_EQ(order, "BC");
}

}  // namespace
}  // namespace qx::config
