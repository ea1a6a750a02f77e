// TKRUSB.dll and TKRUSBSim.dll as a caller sees them: loaded by name, every export found under
// its plain name and called with the Windows calling convention.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "sensor_usb/tkr_protocol.h"
#include "tests/sensor_usb/watchdog.h"

namespace {

using tkr::ImageRequest;
using tkr::SensorInfo;
using tkr::SensorParams;
using tkr::SerialParams;

// Loads one DLL by name and resolves each export by its undecorated name into a typed __stdcall
// pointer. `missing` counts names that did not resolve and is -1 if the library did not load, in
// which case every pointer stays unresolved. Tests therefore assert missing == 0 before calling
// through any pointer.
struct Exports {
  HMODULE Module = nullptr;
  int32_t(__stdcall* OpenDevice)(int32_t);
  int32_t(__stdcall* OpenTargetDevice)(int32_t, int32_t);
  int32_t(__stdcall* OpenPipe)(int32_t);
  void(__stdcall* CloseDevice)(int32_t);
  int32_t(__stdcall* SuspendDevice)(int32_t, int32_t);
  int32_t(__stdcall* ResumeDevice)(int32_t);
  int32_t(__stdcall* GetXrayImage)(int32_t, uint8_t*, uint32_t*, const ImageRequest*);
  int32_t(__stdcall* GetXrayCorrectionImage)(int32_t, uint8_t*, uint32_t*, const ImageRequest*);
  int32_t(__stdcall* ForceTrigAndGetDummy)(int32_t, uint8_t*, uint32_t*, const ImageRequest*);
  int32_t(__stdcall* GetTrigPdData)(int32_t, double, uint16_t*, uint32_t*, const SensorParams*);
  int32_t(__stdcall* StopTrigPdData)(int32_t, uint8_t*, uint32_t*, const SensorParams*);
  int32_t(__stdcall* GetSensorInformation)(int32_t, const SensorParams*, SensorInfo*);
  int32_t(__stdcall* WriteEEPROM)(int32_t, const SensorParams*, SensorInfo*);
  int32_t(__stdcall* WriteSerialNo)(int32_t, const SerialParams*, SensorInfo*);
  int32_t(__stdcall* AbortBulkPipe)(int32_t);
  // TKRUSBSim.dll only.
  int32_t(__stdcall* AddSensor)(int32_t, int32_t, int32_t, int32_t, int32_t) = nullptr;
  void(__stdcall* Clear)() = nullptr;
  int32_t(__stdcall* SetFault)(int32_t, int32_t) = nullptr;
  int32_t(__stdcall* TriggerExposure)(int32_t) = nullptr;
  int32_t(__stdcall* OpenHandles)() = nullptr;
  int32_t(__stdcall* OpenSlots)() = nullptr;
  int missing = 0;

  template <typename F>
  void Get(F& f, const char* name) {
    // GetProcAddress returns a generic FARPROC; passing it through void* allows the cast to the
    // exact function-pointer type of each member.
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Module, name)));
    if (!f) ++missing;
  }
  explicit Exports(const char* dll, bool sim) : Module(LoadLibraryA(dll)) {
    if (!Module) {
      missing = -1;
      return;
    }
    Get(OpenDevice, "USB_OpenDevice");
    Get(OpenTargetDevice, "USB_OpenTargetDevice");
    Get(OpenPipe, "USB_OpenPipe");
    Get(CloseDevice, "USB_CloseDevice");
    Get(SuspendDevice, "USB_SuspendDevice");
    Get(ResumeDevice, "USB_ResumeDevice");
    Get(GetXrayImage, "TKR_GetXrayImage");
    Get(GetXrayCorrectionImage, "TKR_GetXrayCorrectionImage");
    Get(ForceTrigAndGetDummy, "TKR_ForceTrigAndGetDummy");
    Get(GetTrigPdData, "TKR_GetTrigPdData");
    Get(StopTrigPdData, "TKR_StopTrigPdData");
    Get(GetSensorInformation, "TKR_GetSensorInformation");
    Get(WriteEEPROM, "TKR_WriteEEPROM");
    Get(WriteSerialNo, "TKR_WriteSerialNo");
    Get(AbortBulkPipe, "TKR_AbortBulkPipe");
    // The simulator-only pointers are looked up only for TKRUSBSim.dll; for TKRUSB.dll they keep
    // their nullptr defaults and are not counted as missing.
    if (sim) {
      Get(AddSensor, "SIM_AddSensor");
      Get(Clear, "SIM_Clear");
      Get(SetFault, "SIM_SetFault");
      Get(TriggerExposure, "SIM_TriggerExposure");
      Get(OpenHandles, "SIM_OpenHandles");
      Get(OpenSlots, "SIM_OpenSlots");
    }
  }
  ~Exports() {
    if (Module) FreeLibrary(Module);
  }
};

// IDs that the simulated sensors are registered with and that the open calls search for.
constexpr int32_t kVendor = 0x5158, kProduct = 0x4400;
constexpr int32_t kFaultSilent = 8;
constexpr int32_t kFaultSilentDuringFrame = 9;
// Its last value, 100.0, comes back as SensorInfo::T from GetSensorInformation.
const SensorParams kParams{700, 500, {}, 100.0};

TEST(TkrusbDll, ShippedLibraryUsesTheSystemAndFindsNoSensor) {
  Exports dll("TKRUSB.dll", false);
  ASSERT_EQ(dll.missing, 0);
  // The stdcall-decorated name is absent; callers can find each export only under its plain name.
  EXPECT_EQ(GetProcAddress(dll.Module, "USB_OpenDevice@4"), nullptr);  // plain names only
  EXPECT_EQ(GetProcAddress(dll.Module, "SIM_AddSensor"), nullptr);     // no simulator inside
  EXPECT_EQ(dll.OpenDevice(kProduct), -1);
  EXPECT_EQ(dll.OpenTargetDevice(kProduct, 4001), -1);
  // OpenPipe returns -1 for a negative slot and returns any other argument unchanged, here 3.
  EXPECT_EQ(dll.OpenPipe(-1), -1);
  EXPECT_EQ(dll.OpenPipe(3), 3);
  SensorInfo info{};
  EXPECT_EQ(dll.GetSensorInformation(0, &kParams, &info), 5);
  EXPECT_EQ(dll.SuspendDevice(0, 100), 5);
  EXPECT_EQ(dll.ResumeDevice(126), 5);
  EXPECT_EQ(dll.AbortBulkPipe(127), 5);
  // Closing an invalid or out-of-range slot must simply return.
  dll.CloseDevice(-1);
  dll.CloseDevice(500);
}

// Every test gets a freshly cleared simulator. TearDown closes all 127 slots and then requires
// zero open slots and handles, so any slot or handle a test leaves open is reported as a failure.
class SimDll : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dll.missing, 0);
    dll.Clear();
  }
  void TearDown() override {
    for (int slot = 0; slot < 127; ++slot) dll.CloseDevice(slot);
    EXPECT_EQ(dll.OpenSlots(), 0);
    EXPECT_EQ(dll.OpenHandles(), 0);
  }
  // Adds a sensor and opens the first matching device and then its pipe, returning the slot or -1.
  // The fourth argument selects the large frame, and the fifth selects the pipe layout.
  int Open(int32_t sensorId = 4001, bool large = false) {
    dll.AddSensor(kVendor, kProduct, sensorId, large ? 1 : 0, 0);
    return dll.OpenPipe(dll.OpenDevice(kProduct));
  }
  ImageRequest Request() {
    ImageRequest r{};
    r.Mode = 1;
    r.Params = kParams;
    return r;
  }
  Exports dll{"TKRUSBSim.dll", true};
  // Sized for the largest read and filled with 0xEE, so a later image[1] == 0xEE shows that a
  // failed read copied nothing into the caller's buffer.
  std::vector<uint8_t> image = std::vector<uint8_t>(tkr::kLargeFrame.ReadBytes, 0xEE);
  uint32_t count = 0;
};

TEST_F(SimDll, OpenPathsRefuseWhatIsNotASensor) {
  EXPECT_EQ(dll.OpenDevice(kProduct), -1);   // none attached
  dll.AddSensor(0x1234, kProduct, 1, 0, 0);  // another vendor
  dll.AddSensor(kVendor, 0x9999, 2, 0, 0);   // another product
  EXPECT_EQ(dll.OpenDevice(kProduct), -1);
  EXPECT_EQ(dll.OpenSlots(), 0);
  EXPECT_EQ(dll.OpenHandles(), 0);
  dll.AddSensor(kVendor, kProduct, 3, 0, 1);  // an isochronous pipe too
  const int slot = dll.OpenDevice(kProduct);
  // In these tests a sensor's slot equals its position in the order of AddSensor calls: the third
  // sensor gets slot 2 here, and the sixth, id 88, gets slot 5 below.
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(dll.OpenPipe(slot), -1);
  // When OpenPipe refuses the pipe layout, the slot that OpenDevice opened is not left counted as
  // open.
  EXPECT_EQ(dll.OpenSlots(), 0);
  dll.AddSensor(kVendor, kProduct, 4, 0, 4);  // nine bulk-in pipes
  EXPECT_EQ(dll.OpenPipe(dll.OpenDevice(kProduct)), -1);
  EXPECT_EQ(dll.OpenPipe(-1), -1);
  // As with TKRUSB.dll, any non-negative slot is passed through by OpenPipe.
  EXPECT_EQ(dll.OpenPipe(9), 9);
  dll.AddSensor(kVendor, kProduct, 77, 0, 0);
  dll.AddSensor(kVendor, kProduct, 88, 0, 0);
  EXPECT_EQ(dll.OpenTargetDevice(kProduct, 88), 5);
  EXPECT_EQ(dll.OpenSlots(), 1);
}

TEST_F(SimDll, EveryCommandOnAWorkingSensor) {
  const int slot = Open(4321);
  ASSERT_EQ(slot, 0);
  SensorInfo info{};
  ASSERT_EQ(dll.GetSensorInformation(slot, &kParams, &info), 0);
  EXPECT_EQ(info.SensorId, 4321);
  EXPECT_DOUBLE_EQ(info.T, 100.0);
  EXPECT_EQ(dll.SuspendDevice(slot, 2000), 0);
  EXPECT_EQ(dll.ResumeDevice(slot), 0);

  const ImageRequest r = Request();
  EXPECT_EQ(dll.ForceTrigAndGetDummy(slot, image.data(), &count, &r), 65);
  ASSERT_EQ(dll.GetXrayImage(slot, image.data(), &count, &r), 0);
  EXPECT_EQ(count, tkr::kSmallFrame.CorrectedBytes);

  std::vector<uint16_t> samples(2092, 0);
  // Index 0 names the first sensor added; after this exposure, GetTrigPdData sees a raised first
  // sample.
  ASSERT_EQ(dll.TriggerExposure(0), 1);
  ASSERT_EQ(dll.GetTrigPdData(slot, 0.01, samples.data(), &count, &kParams), 0);
  EXPECT_GT(samples[0], 2000);
  uint8_t packet[16];
  EXPECT_EQ(dll.StopTrigPdData(slot, packet, &count, &kParams), 0);
  ASSERT_EQ(dll.GetXrayCorrectionImage(slot, image.data(), &count, &r), 0);
  // Le16 reads the little-endian 16-bit value at byte 14 of the returned image.
  EXPECT_NEAR(tkr::Le16(&image[14]), 2800, 120);  // open air, the dark offset gone

  const SensorParams eeprom{1, 2, {}, 12000.0};
  // WriteEEPROM reports the new last value back in info.T, and WriteSerialNo likewise reports the
  // new serial in info.SensorId.
  ASSERT_EQ(dll.WriteEEPROM(slot, &eeprom, &info), 0);
  EXPECT_DOUBLE_EQ(info.T, 12000.0);
  SerialParams serial{};
  serial.Params = kParams;
  serial.SerialNo = 999;
  ASSERT_EQ(dll.WriteSerialNo(slot, &serial, &info), 0);
  EXPECT_EQ(info.SensorId, 999);
  EXPECT_EQ(dll.AbortBulkPipe(slot), 0);

  dll.AddSensor(kVendor, kProduct, 5, 1, 0);
  const int large = dll.OpenPipe(dll.OpenDevice(kProduct));
  // The second sensor takes slot 1, and its large flag makes the corrected frame the large size.
  ASSERT_EQ(large, 1);
  ASSERT_EQ(dll.GetXrayImage(large, image.data(), &count, &r), 0);
  EXPECT_EQ(count, tkr::kLargeFrame.CorrectedBytes);
}

TEST_F(SimDll, BadInputGivesItsCodeAndKeepsTheTableConsistent) {
  const int slot = Open();
  ASSERT_EQ(slot, 0);
  const ImageRequest r = Request();
  SensorInfo info{};
  struct Case {
    int fault;
    int32_t code;
  };
  // Time-out, pending read with 0 bytes, pending write with 0 bytes, short answer.
  for (const Case& c : {Case{1, 17}, Case{2, 3}, Case{3, 3}, Case{5, 3}}) {
    ASSERT_EQ(dll.SetFault(0, c.fault), 1);
    EXPECT_EQ(dll.GetSensorInformation(slot, &kParams, &info), c.code) << c.fault;
    EXPECT_EQ(dll.OpenSlots(), 1);
    dll.SetFault(0, 0);
    uint8_t packet[16];
    EXPECT_EQ(dll.StopTrigPdData(slot, packet, &count, &kParams), 0);  // drains what is left
  }
  ASSERT_EQ(dll.SetFault(0, 4), 1);  // short frames
  EXPECT_EQ(dll.GetXrayCorrectionImage(slot, image.data(), &count, &r), 3);
  EXPECT_EQ(image[1], 0xEE);
  // Null buffers and slots that are not ours.
  EXPECT_EQ(dll.GetXrayImage(slot, nullptr, &count, &r), 33);
  EXPECT_EQ(dll.GetSensorInformation(slot, &kParams, nullptr), 33);
  EXPECT_EQ(dll.GetXrayCorrectionImage(-1, image.data(), &count, &r), 5);
  EXPECT_EQ(dll.GetTrigPdData(200, 0.01, nullptr, &count, &kParams), 33);

  // Pulled in the middle of a frame: the pending read fails, then the sensor is gone.
  const int second = Open(6);
  ASSERT_EQ(second, 1);
  // Fault 7 is set on the second sensor added, so the first slot is unaffected and stays the only
  // one open after CloseDevice.
  ASSERT_EQ(dll.SetFault(1, 7), 1);
  EXPECT_EQ(dll.GetXrayCorrectionImage(second, image.data(), &count, &r), 3);
  EXPECT_EQ(image[1], 0xEE);
  EXPECT_EQ(dll.GetSensorInformation(second, &kParams, &info), 1167);  // device not connected
  dll.CloseDevice(second);
  EXPECT_EQ(dll.OpenSlots(), 1);
}

TEST_F(SimDll, ASilentSensorHangsNeitherOpeningNorItsInformation) {
  dll.AddSensor(kVendor, kProduct, 4001, 0, 0);
  dll.AddSensor(kVendor, kProduct, 4002, 0, 0);
  ASSERT_EQ(dll.SetFault(0, kFaultSilent), 1);
  // A call still blocked after the watchdog's limit is freed by aborting every pipe.
  const auto abortAll = [this] {
    for (int slot = 0; slot < 127; ++slot) dll.AbortBulkPipe(slot);
  };
  const auto returns = [&](const std::function<void()>& call) {
    return tkr::test::ReturnsWithin(tkr::test::kWatchdogLimit, call, abortAll);
  };

  // -2 differs from every expected result, so the check shows that the call really assigned a
  // value.
  int32_t slot = -2;
  EXPECT_TRUE(returns([&] { slot = dll.OpenTargetDevice(kProduct, 4001); }));
  // Opening the silent sensor by target fails and leaves nothing open, while the answering sensor
  // 4002 opens at its position, slot 1.
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(dll.OpenSlots(), 0);
  EXPECT_EQ(dll.OpenHandles(), 0);
  EXPECT_TRUE(returns([&] { slot = dll.OpenTargetDevice(kProduct, 4002); }));
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(dll.OpenSlots(), 1);

  // The caller's own information query of the silent sensor ends with the time-out result.
  const int32_t quiet = dll.OpenPipe(dll.OpenDevice(kProduct));
  ASSERT_EQ(quiet, 0);
  SensorInfo info{};
  int32_t r = -1;
  EXPECT_TRUE(returns([&] { r = dll.GetSensorInformation(quiet, &kParams, &info); }));
  EXPECT_EQ(r, 17);

  const ImageRequest request = Request();
  // The answering sensor keeps working while the other one is silent.
  ASSERT_EQ(dll.GetXrayImage(slot, image.data(), &count, &request), 0);
  EXPECT_EQ(count, tkr::kSmallFrame.CorrectedBytes);

  // Silent in the middle of its read-out: the frame read ends by its bound with the time-out.
  ASSERT_EQ(dll.SetFault(1, kFaultSilentDuringFrame), 1);
  EXPECT_TRUE(returns([&] { r = dll.GetXrayCorrectionImage(slot, image.data(), &count, &request); }));
  EXPECT_EQ(r, 17);
  // The fault is cleared so that TearDown's closing calls are not run against a silent sensor.
  dll.SetFault(1, 0);
}

}  // namespace
