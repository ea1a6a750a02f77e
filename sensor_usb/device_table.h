#pragma once
// The table of opened sensors (127 slots under one lock), device discovery and opening, pipe
// discovery, power policies and the synchronous pipe transfers that the sensor commands use.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "sensor_usb/usb_backend.h"

namespace tkr {

constexpr int kSlotCount = 127;
constexpr std::size_t kMaxPath = 259;
constexpr std::uint8_t kNoPipe = 255;
constexpr int kPipesPerKind = 8;

struct Slot {
  std::string Path;  // empty when free
  FileId File = 0;   // 0 = none (the "-1" of a free slot)
  UsbId Usb = 0;     // 0 = none
  std::array<std::uint8_t, kPipesPerKind> BulkOut, BulkIn, InterruptOut, InterruptIn;
  std::uint8_t EndpointCount = 0;
  Slot() { ClearPipes(); }
  void ClearPipes() {
    BulkOut.fill(kNoPipe);
    BulkIn.fill(kNoPipe);
    InterruptOut.fill(kNoPipe);
    InterruptIn.fill(kNoPipe);
  }
  bool Free() const { return File == 0; }
};

class DeviceTable {
 public:
  explicit DeviceTable(UsbBackend& backend, std::uint16_t vendorId) : backend_(backend), vendorId_(vendorId) {}
  ~DeviceTable() { CloseAll(); }
  DeviceTable(const DeviceTable&) = delete;
  DeviceTable& operator=(const DeviceTable&) = delete;

  // The slot of the first free sensor with our vendor and this product, or -1.
  int OpenDevice(std::uint16_t product);
  // The slot on success, -1 when the pipes could not be learnt (the device is then closed) or
  // the number is not a slot; an unopened slot is returned unchanged.
  int OpenPipe(int slot);
  void CloseDevice(int slot);
  void CloseAll();

  std::int32_t SuspendDevice(int slot, std::uint32_t delayMs);
  std::int32_t ResumeDevice(int slot);

  // Transfers on the first bulk pipes. `done` receives the byte count (0 on failure).
  std::int32_t WritePipeSync(int slot, const std::uint8_t* data, std::uint32_t length, std::uint32_t& done);
  std::int32_t ReadPipeSync(int slot, std::uint8_t* buffer, std::uint32_t length, std::uint32_t& done);
  // A read that ends within `ms` whatever time-out the caller left on the bulk-in pipe: that
  // time-out is put back afterwards, and a read the bound ends gives kTimeout.
  std::int32_t ReadPipeWithin(int slot, std::uint8_t* buffer, std::uint32_t length, std::uint32_t& done,
                              std::uint32_t ms);
  std::int32_t FlushInPipe(int slot);
  std::int32_t SetInPipeTimeout(int slot, std::uint32_t ms);
  std::int32_t AbortBulkPipes(int slot);

  // A copy of one slot, for diagnostics and tests.
  Slot Snapshot(int slot) const;
  int OpenCount() const;
  static bool ValidSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

 private:
  struct Endpoint {
    UsbId Usb = 0;
    std::uint8_t Pipe = kNoPipe;
  };
  enum class Which { BulkIn, BulkOut };
  bool Endpoint_(int slot, Which which, Endpoint& ep) const;
  void ReleaseLocked(Slot& s);
  // `systemError` receives the system's error of a failed transfer (0 when there was none).
  std::int32_t Transfer(int slot, bool write, std::uint8_t* data, std::uint32_t length, std::uint32_t& done,
                        std::uint32_t& systemError);

  UsbBackend& backend_;
  const std::uint16_t vendorId_;
  mutable std::mutex lock_;
  std::array<Slot, kSlotCount> slots_;
};

// Maps a system error of a transfer or policy call to the library's result code.
std::int32_t MapTransferError(std::uint32_t error);

}  // namespace tkr
