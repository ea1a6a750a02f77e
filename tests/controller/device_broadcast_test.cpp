// The device-change broadcast records read from crafted byte buffers: every read stays within
// the header's size and the bytes the caller vouches for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin/controller/device_broadcast.h"

namespace qx::device {
namespace {

// Record builds a zero-filled buffer whose first eight bytes hold size and then type,
// little-endian; its length is bytes when nonzero, else size with a floor of 12, so Record(8, t,
// 200) gives 200 bytes whose header claims only 8.
std::vector<std::uint8_t> Record(std::uint32_t size, std::uint32_t type, std::size_t bytes = 0) {
  std::vector<std::uint8_t> r(bytes ? bytes : (size < 12 ? 12 : size), 0);
  for (int i = 0; i < 4; ++i) {
    r[i] = static_cast<std::uint8_t>(size >> (8 * i));
    r[4 + i] = static_cast<std::uint8_t>(type >> (8 * i));
  }
  return r;
}

// The name is copied without a terminator, so the zeros Record fills in end it; the caller must
// leave room past kInterfaceNameOffset.
void PutName(std::vector<std::uint8_t>& r, const std::string& name) {
  std::memcpy(r.data() + kInterfaceNameOffset, name.data(), name.size());
}

const std::string kSensor = "\\\\?\\USB#VID_5158&PID_4400#4001#{6C477250-0AED-44A8-95B7-992DCA6C7CB9}";

TEST(DeviceBroadcast, InterfaceNameEndsAtItsFirstZero) {
  // The 100 bytes after the 28-byte header and GUID leave zeros after the name, so the first zero
  // ends it.
  auto r = Record(28 + 100, devtype::DeviceInterface);
  PutName(r, kSensor);
  const DeviceBroadcast b = ReadBroadcast(r.data(), r.size());
  EXPECT_EQ(b.DeviceType, 5);
  EXPECT_EQ(b.InterfaceName, kSensor);
  EXPECT_TRUE(IsSensorInterfaceChange(b.DeviceType, b.InterfaceName));
}

TEST(DeviceBroadcast, Utf16NameIsNarrowed) {
  // Each character goes in the low byte of a two-byte unit, and the high bytes stay zero; the size
  // also covers one zero unit as the terminator.
  auto r = Record(static_cast<std::uint32_t>(28 + 2 * (kSensor.size() + 1)), devtype::DeviceInterface);
  for (std::size_t i = 0; i < kSensor.size(); ++i) r[28 + 2 * i] = static_cast<std::uint8_t>(kSensor[i]);
  EXPECT_EQ(ReadBroadcast(r.data(), r.size()).InterfaceName, kSensor);
}

TEST(DeviceBroadcast, VolumeAndHandleFields) {
  auto v = Record(20, devtype::Volume);
  // Mask 0x50 sets bits 4 and 6, and the lowest set bit 4 maps to 'A' + 4, which is 'E'.
  v[12] = 0x50;  // E: and G:
  v[16] = 0x02;  // flags: network
  DeviceBroadcast b = ReadBroadcast(v.data(), v.size());
  EXPECT_EQ(b.UnitMask, 0x50u);
  EXPECT_EQ(b.Flags, 2);
  EXPECT_EQ(LowestDriveLetter(b.UnitMask), 'E');
  EXPECT_EQ(b.InterfaceName, "");

  auto h = Record(40, devtype::Handle);
  // The handle field at offset 16 is little-endian, so 0x34 then 0x12 reads as 0x1234.
  h[16] = 0x34;
  h[17] = 0x12;
  EXPECT_EQ(ReadBroadcast(h.data(), h.size()).NotificationHandle, 0x1234u);
}

// Each case: a record that lies, and what may be read of it.
TEST(DeviceBroadcast, LyingRecordsAreReadWithinTheirBytes) {
  // Type, Name and UnitMask are what ReadBroadcast must return when given only Available bytes of
  // Bytes.
  struct Case {
    const char* What;
    std::vector<std::uint8_t> Bytes;
    std::size_t Available;
    std::int32_t Type;
    std::string Name;
    std::uint32_t UnitMask;
  };
  std::vector<Case> cases;
  {
    // A size under 12 yields an empty record of type 0, even though 200 bytes exist.
    auto r = Record(8, devtype::DeviceInterface, 200);  // size below the header's
    PutName(r, kSensor);
    cases.push_back({"size below header", r, r.size(), 0, "", 0});
  }
  {
    // A size of 38 ends 10 bytes into the name, so only its first 10 characters are kept.
    auto r = Record(28 + 10, devtype::DeviceInterface, 200);  // size cuts the name
    PutName(r, kSensor);
    cases.push_back({"size cuts the name", r, r.size(), 5, kSensor.substr(0, 10), 0});
  }
  {
    // Available is 68, so reading stops at the caller's bytes and keeps all 40 unterminated
    // characters.
    auto r = Record(5000, devtype::DeviceInterface, 28 + 40);  // claims more than the caller has
    PutName(r, std::string(40, 'n'));
    cases.push_back({"size beyond the bytes", r, r.size(), 5, std::string(40, 'n'), 0});
  }
  {
    auto r = Record(28 + 3000, devtype::DeviceInterface);  // no zero in 3000 name bytes
    std::memset(r.data() + 28, 'x', 3000);
    // Without a zero, the name is capped at kMaxInterfaceNameChars.
    cases.push_back({"no terminator", r, r.size(), 5, std::string(kMaxInterfaceNameChars, 'x'), 0});
  }
  {
    // A size of 14 ends inside the four-byte mask at offset 12, so the mask reads 0 while type 2
    // is still read.
    auto r = Record(14, devtype::Volume, 20);  // the unit mask lies beyond the size
    r[12] = 0xFF;
    r[15] = 0xFF;
    cases.push_back({"volume cut", r, r.size(), 2, "", 0});
  }
  {
    auto r = Record(28, devtype::DeviceInterface);  // a header and GUID, no name at all
    cases.push_back({"no name", r, r.size(), 5, "", 0});
  }
  {
    auto r = Record(100, devtype::DeviceInterface);
    PutName(r, kSensor);
    // Eleven bytes cannot hold the 12-byte header, so nothing is read.
    cases.push_back({"fewer bytes than a header", r, 11, 0, "", 0});
  }
  for (const Case& c : cases) {
    const DeviceBroadcast b = ReadBroadcast(c.Bytes.data(), c.Available);
    EXPECT_EQ(b.DeviceType, c.Type) << c.What;
    EXPECT_EQ(b.InterfaceName, c.Name) << c.What;
    EXPECT_EQ(b.UnitMask, c.UnitMask) << c.What;
  }
  EXPECT_EQ(ReadBroadcast(nullptr, kMaxBroadcastBytes).DeviceType, 0);
}

TEST(DeviceBroadcast, DrivesByNumberOrLetter) {
  // Letters map case-insensitively to 0 to 25, with or without a colon; numbers in that range pass
  // through.
  EXPECT_EQ(DriveIndex(std::string("d:")), 3);
  EXPECT_EQ(DriveIndex(3), 3);
  EXPECT_EQ(DriveIndex(std::string("Z")), 25);
  EXPECT_EQ(DriveIndex(0), 0);
  for (const DriveRef& bad : {DriveRef(-1), DriveRef(26), DriveRef(std::string()), DriveRef(std::string("3")),
                              DriveRef(std::string("\xC4:"))})
    EXPECT_EQ(DriveIndex(bad), std::nullopt);
  EXPECT_EQ(LowestDriveLetter(0), 0);
  EXPECT_EQ(LowestDriveLetter(1u << 25), 'Z');
}

TEST(DeviceBroadcast, OnlyTheSensorClassOfTypeFiveCounts) {
  // Type 5 plus the braced class GUID matches in either letter case; another type, another GUID,
  // or one digit short does not.
  EXPECT_TRUE(IsSensorInterfaceChange(5, "\\\\?\\usb#{6c477250-0aed-44a8-95b7-992dca6c7cb9}"));
  EXPECT_FALSE(IsSensorInterfaceChange(2, kSensor));
  EXPECT_FALSE(IsSensorInterfaceChange(5, "\\\\?\\usbstor#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"));
  EXPECT_FALSE(IsSensorInterfaceChange(5, "{6c477250-0aed-44a8-95b7-992dca6c7cb}"));
}

}  // namespace
}  // namespace qx::device
