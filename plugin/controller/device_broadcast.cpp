/*
 * Reads device-change records byte by byte in little-endian order, so nothing depends on the
 * host's alignment or byte order, and turns drive masks and drive references into letters and
 * indexes. ReadBroadcast bounds every field by the smallest of the header's size, the caller's
 * count and kMaxBroadcastBytes.
 */
#include "plugin/controller/device_broadcast.h"

#include <algorithm>
#include <cstring>

namespace qx::device {

namespace {

std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The name from `p`, at most `bytes` long: ANSI up to its first zero byte, or UTF-16 (a first
// character whose high byte is zero) up to its first zero character.
std::string InterfaceNameAt(const std::uint8_t* p, std::size_t bytes) {
  std::string name;
  // A name counts as UTF-16 when its first byte is nonzero and its second is zero, as in 'E', 0. A
  // name whose first byte is zero reads as ANSI and comes out empty.
  const bool wide = bytes >= 2 && p[0] != 0 && p[1] == 0;
  if (wide) {
    // Dividing by 2 drops an odd trailing byte, and the cap keeps at most 1024 characters.
    const std::size_t chars = std::min(bytes / 2, kMaxInterfaceNameChars);
    for (std::size_t i = 0; i < chars; ++i) {
      const std::uint16_t c = U16(p + 2 * i);
      if (c == 0) break;
      name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return name;
  }
  const std::size_t chars = std::min(bytes, kMaxInterfaceNameChars);
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(p, 0, chars));
  // When no zero byte lies inside the bound, the whole bound is taken as the name.
  name.assign(reinterpret_cast<const char*>(p), end ? static_cast<std::size_t>(end - p) : chars);
  return name;
}

}  // namespace

DeviceBroadcast ReadBroadcast(const std::uint8_t* data, std::size_t available) {
  DeviceBroadcast b;
  if (!data || available < kBroadcastHeaderBytes) return b;
  const std::size_t claimed = U32(data);
  // A claimed size below 12 leaves the broadcast empty, with DeviceType 0.
  if (claimed < kBroadcastHeaderBytes) return b;
  const std::size_t size = std::min({claimed, available, kMaxBroadcastBytes});
  b.DeviceType = static_cast<std::int32_t>(U32(data + 4));
  switch (b.DeviceType) {
    case devtype::Volume:
      // A field is set only when the bounded size covers all of its bytes: the 16-bit flags at
      // offset 16 need a size of 18.
      if (size >= 16) b.UnitMask = U32(data + 12);
      if (size >= 18) b.Flags = U16(data + 16);
      break;
    case devtype::Handle:
      if (size >= 20) b.NotificationHandle = U32(data + 16);
      break;
    case devtype::DeviceInterface:
      if (size > kInterfaceNameOffset)
        b.InterfaceName = InterfaceNameAt(data + kInterfaceNameOffset, size - kInterfaceNameOffset);
      break;
    default: break;
  }
  return b;
}

char LowestDriveLetter(std::uint32_t unitMask) {
  for (int i = 0; i < 26; ++i)
    if (unitMask & (1u << i)) return static_cast<char>('A' + i);
  return 0;
}

std::optional<int> DriveIndex(const DriveRef& drive) {
  if (const auto* n = std::get_if<std::int32_t>(&drive)) {
    if (*n >= 0 && *n <= 25) return *n;
    return std::nullopt;
  }
  const std::string& text = std::get<std::string>(drive);
  if (text.empty()) return std::nullopt;
  const char c = text[0];
  // Only the first character counts, so "e:\" and "E" both give 4.
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return std::nullopt;
}

bool IsSensorInterfaceChange(std::int32_t devType, const std::string& interfaceName) {
  if (devType != devtype::DeviceInterface) return false;
  std::string lower = interfaceName;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find(kSensorInterfaceClass) != std::string::npos;
}

}  // namespace qx::device
