// The device-change broadcast reader against arbitrary bytes: it must stay within them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin/controller/device_broadcast.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that the sanitizer sees any read past the bytes given.
  std::vector<std::uint8_t> bytes(data, data + size);
  const auto b = qx::device::ReadBroadcast(bytes.empty() ? nullptr : bytes.data(), bytes.size());
  (void)qx::device::IsSensorInterfaceChange(b.DeviceType, b.InterfaceName);
  (void)qx::device::LowestDriveLetter(b.UnitMask);
  return 0;
}
