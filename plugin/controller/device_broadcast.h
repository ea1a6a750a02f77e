#pragma once
// The records of a device-change broadcast (WM_DEVICECHANGE with wParam 0x8000..0x8004), read
// in plain C++. A broadcast comes from outside the process: the header's size bounds every read,
// a size smaller than the header gives no record at all, and a field that lies beyond the size
// reads as absent. Nothing is read past kMaxBroadcastBytes, whatever the header claims.
//
// Layouts (little-endian, 32-bit):
//   header     size @0, device type @4, reserved @8
//   volume (2) unit mask @12, flags (16 bits) @16
//   handle (6) file handle @12, notification handle @16
//   interface (5) class GUID @12, name @28: up to 1024 characters ended by the first zero
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace qx::device {

namespace devtype {
constexpr std::int32_t Oem = 0;
constexpr std::int32_t Volume = 2;
constexpr std::int32_t Port = 3;
constexpr std::int32_t DeviceInterface = 5;
constexpr std::int32_t Handle = 6;
}  // namespace devtype

namespace dbt {
constexpr std::uint32_t DeviceArrival = 0x8000;
constexpr std::uint32_t QueryRemove = 0x8001;
constexpr std::uint32_t QueryRemoveFailed = 0x8002;
constexpr std::uint32_t RemovePending = 0x8003;
constexpr std::uint32_t RemoveComplete = 0x8004;
// What a window answers to a query remove it denies.
constexpr std::uint32_t DenyQueryRemove = 0x424D5144;
}  // namespace dbt

inline constexpr std::size_t kBroadcastHeaderBytes = 12;
inline constexpr std::size_t kInterfaceNameOffset = 28;
inline constexpr std::size_t kMaxInterfaceNameChars = 1024;
// The largest record ever read: an interface record whose name is 1024 UTF-16 characters and
// their terminating zero.
inline constexpr std::size_t kMaxBroadcastBytes = kInterfaceNameOffset + 2 * (kMaxInterfaceNameChars + 1);

// The filter records the notifier registers with (sizes as the system expects them).
inline constexpr std::uint32_t kInterfaceFilterBytes = 1052;
inline constexpr std::uint32_t kHandleFilterBytes = 1064;
// RegisterDeviceNotification flag: every device interface class.
inline constexpr std::uint32_t kAllInterfaceClasses = 4;

// The sensor's device interface class, lower case, with its braces.
inline constexpr const char* kSensorInterfaceClass = "{6c477250-0aed-44a8-95b7-992dca6c7cb9}";

// What one broadcast says, as far as its bytes go.
struct DeviceBroadcast {
  std::int32_t DeviceType = 0;  // 0 when there is no readable header
  // Volume
  std::uint32_t UnitMask = 0;
  std::uint16_t Flags = 0;
  // Handle: the notification handle the broadcast is about (0 when absent).
  std::uint32_t NotificationHandle = 0;
  // Device interface: the name, ANSI; a UTF-16 name is narrowed (characters above 0x7F become
  // '?', which no class GUID contains).
  std::string InterfaceName;
};

// Reads the record at `data`. `available` is how many bytes the caller can vouch for (a window
// procedure that only has the pointer passes kMaxBroadcastBytes); reads stop at the smaller of
// it and the header's size. A null pointer gives an empty broadcast.
DeviceBroadcast ReadBroadcast(const std::uint8_t* data, std::size_t available);

// The letter of the lowest drive set in `unitMask` ('A' for bit 0); 0 when no bit is set.
char LowestDriveLetter(std::uint32_t unitMask);

// A drive as the notifier's SetQueryHook takes it: a number 0 to 25 or a text whose first
// letter, upper-cased, names the drive. The index 0..25, or nothing for anything else.
using DriveRef = std::variant<std::int32_t, std::string>;
std::optional<int> DriveIndex(const DriveRef& drive);

// True when a broadcast of `devType` with `interfaceName` concerns the sensor's interface class
// (type 5 and the lower-cased name contains the class text): the controller then re-initialises.
bool IsSensorInterfaceChange(std::int32_t devType, const std::string& interfaceName);

}  // namespace qx::device
