// The sensor's driver package read back through the system's INF parser (SetupAPI): it parses,
// binds the identifiers the USB library matches to WinUSB, and registers the sensor's device
// interface class. Installing it cannot be tried here (no driver store, no sensor).
#include <gtest/gtest.h>
#include <windows.h>
#include <setupapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sensor_usb/sensor_library.h"

namespace {

// Owns one SetupAPI INF handle for its lifetime; copying is deleted so the handle is closed
// exactly once.
class InfFile {
 public:
  // On failure, inf_ becomes INVALID_HANDLE_VALUE and errorLine_ holds the line SetupAPI stopped
  // at, which ParsesAsAWindowsNtInf reports.
  explicit InfFile(const char* path) { inf_ = SetupOpenInfFileA(path, nullptr, INF_STYLE_WIN4, &errorLine_); }
  ~InfFile() {
    if (inf_ != INVALID_HANDLE_VALUE) SetupCloseInfFile(inf_);
  }
  InfFile(const InfFile&) = delete;
  InfFile& operator=(const InfFile&) = delete;

  // Every test checks this before querying, so the other methods are only used on an open handle.
  bool Open() const { return inf_ != INVALID_HANDLE_VALUE; }
  UINT ErrorLine() const { return errorLine_; }

  // The fields of the line `key` in `section` (strings substituted), or of its first line when
  // `key` is null; empty when there is no such line.
  std::vector<std::string> Fields(const char* section, const char* key) const {
    INFCONTEXT line;
    // A missing section or key yields an empty vector, which the size assertions in the tests then
    // catch.
    if (!SetupFindFirstLineA(inf_, section, key, &line)) return {};
    return LineFields(line);
  }

  // Every line of `section`, each as its fields (field 0 is the key, empty when there is none).
  std::vector<std::vector<std::string>> Lines(const char* section) const {
    std::vector<std::vector<std::string>> lines;
    INFCONTEXT line;
    if (!SetupFindFirstLineA(inf_, section, nullptr, &line)) return lines;
    do {
      lines.push_back(LineFields(line));
    } while (SetupFindNextLine(&line, &line));
    return lines;
  }

  // SetupGetLineCount returns -1 for a missing section, so a present but empty section still
  // counts.
  bool HasSection(const char* section) const { return SetupGetLineCountA(inf_, section) >= 0; }

 private:
  static std::vector<std::string> LineFields(INFCONTEXT& line) {
    std::vector<std::string> fields;
    const DWORD count = SetupGetFieldCount(&line);
    // The field count excludes field 0, the key, hence <=: "Class=USBDevice" has count 1 and
    // yields {"Class", "USBDevice"}.
    for (DWORD i = 0; i <= count; ++i) {
      // A field that does not fit 512 bytes makes the call fail and is stored as an empty string.
      char text[512] = {};
      DWORD needed = 0;
      fields.push_back(SetupGetStringFieldA(&line, i, text, sizeof text, &needed) ? text : "");
    }
    return fields;
  }

  HINF inf_ = INVALID_HANDLE_VALUE;
  UINT errorLine_ = 0;
};

std::string HardwareId() {
  char id[64];
  // %04X gives four upper-case hex digits: vendor 0x1A2B yields USB\VID_1A2B&PID_ followed by the
  // product ID in the same form.
  std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X", tkr::kSensorVendorId, tkr::kSensorProductId);
  return id;
}

class DriverPackage : public ::testing::Test {
 protected:
  // QX_DRIVER_INF is a build-defined path; each test gets its own freshly opened InfFile.
  InfFile inf{QX_DRIVER_INF};
};

TEST_F(DriverPackage, ParsesAsAWindowsNtInf) {
  ASSERT_TRUE(inf.Open()) << "SetupOpenInfFile failed at line " << inf.ErrorLine() << ", error " << GetLastError();
  const struct {
    const char* Key;
    std::string Value;
  } version[] = {
      {"Signature", "$Windows NT$"}, {"Class", "USBDevice"}, {"ClassGuid", "{88BAE032-5A81-49F0-BC3D-A4FF138216D6}"},
      {"Provider", "Quendrix AB"},   {"PnpLockdown", "1"},
  };
  for (const auto& v : version) {
    const auto fields = inf.Fields("Version", v.Key);
    // Two fields: the key and a single value.
    ASSERT_EQ(fields.size(), 2u) << v.Key;
    EXPECT_EQ(fields[1], v.Value) << v.Key;
  }
  // DriverVer: the build's date (mm/dd/yyyy) and the kit's version.
  const auto driverVer = inf.Fields("Version", "DriverVer");
  // DriverVer carries two values, the date and the version.
  ASSERT_EQ(driverVer.size(), 3u);
  // A mm/dd/yyyy date is 10 characters, with slashes at indices 2 and 5.
  EXPECT_EQ(driverVer[1].size(), 10u) << driverVer[1];
  EXPECT_EQ(driverVer[1][2], '/');
  EXPECT_EQ(driverVer[1][5], '/');
  EXPECT_EQ(driverVer[2], QX_KIT_VERSION);
}

TEST_F(DriverPackage, BindsTheSensorToWinUsbOnBothArchitectures) {
  ASSERT_TRUE(inf.Open());
  const auto manufacturer = inf.Lines("Manufacturer");
  ASSERT_EQ(manufacturer.size(), 1u);
  const std::vector<std::string> expected = {"Quendrix AB", "Sensors", "NTx86", "NTamd64"};
  // Fields: the substituted manufacturer name, the models section, then its two platform
  // decorations.
  EXPECT_EQ(manufacturer[0], expected);

  for (const char* models : {"Sensors.NTx86", "Sensors.NTamd64"}) {
    const auto lines = inf.Lines(models);
    ASSERT_EQ(lines.size(), 1u) << models;
    // The key is the device description, followed by the install section and the hardware ID.
    ASSERT_EQ(lines[0].size(), 3u) << models;
    EXPECT_EQ(lines[0][0], "QRT4400X intra-oral X-ray sensor") << models;
    EXPECT_EQ(lines[0][1], "Sensor_Install") << models;
    EXPECT_EQ(lines[0][2], HardwareId()) << models;
  }

  const struct {
    const char* Section;
    const char* Key;
    const char* Value;
  } install[] = {
      {"Sensor_Install", "Include", "winusb.inf"},          {"Sensor_Install", "Needs", "WINUSB.NT"},
      {"Sensor_Install.Services", "Include", "winusb.inf"}, {"Sensor_Install.Services", "Needs", "WINUSB.NT.Services"},
      {"Sensor_Install.HW", "AddReg", "Sensor_AddReg"},
  };
  for (const auto& i : install) {
    const auto fields = inf.Fields(i.Section, i.Key);
    ASSERT_EQ(fields.size(), 2u) << i.Section << " " << i.Key;
    EXPECT_EQ(fields[1], i.Value) << i.Section << " " << i.Key;
  }
}

TEST_F(DriverPackage, RegistersTheSensorInterfaceClass) {
  ASSERT_TRUE(inf.Open());
  ASSERT_TRUE(inf.HasSection("Sensor_AddReg"));
  const auto lines = inf.Lines("Sensor_AddReg");
  ASSERT_EQ(lines.size(), 1u);
  // HKR,,DeviceInterfaceGUIDs,0x10000 (REG_MULTI_SZ),"{class}"
  const std::vector<std::string> expected = {
      "", "HKR", "", "DeviceInterfaceGUIDs", "0x10000", "{6C477250-0AED-44A8-95B7-992DCA6C7CB9}"};
  EXPECT_EQ(lines[0], expected);
}

TEST_F(DriverPackage, LeavesNoStringUnresolved) {
  ASSERT_TRUE(inf.Open());
  for (const char* section : {"Version", "Manufacturer", "Sensors.NTx86", "Sensors.NTamd64", "Sensor_Install",
                              "Sensor_Install.Services", "Sensor_Install.HW", "Sensor_AddReg"}) {
    ASSERT_TRUE(inf.HasSection(section)) << section;
    for (const auto& line : inf.Lines(section)) {
      // A '%' still present means a %token% found no entry in [Strings] to substitute.
      for (const auto& field : line) EXPECT_EQ(field.find('%'), std::string::npos) << section << ": " << field;
    }
  }
}

}  // namespace
