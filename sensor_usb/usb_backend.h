#pragma once
// The boundary between the library and the system's device calls (SetupAPI and WinUSB). The
// shipped library uses the WinUSB backend; tests and the sensor component's simulation setting
// use the simulated sensor. Every call returns 0 or a system error code.
#include <cstdint>
#include <string>

namespace tkr {

// System error codes the library looks at (the values of the Windows headers).
namespace syserr {
constexpr std::uint32_t kInvalidHandle = 6;
constexpr std::uint32_t kNotEnoughMemory = 8;
constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::uint32_t kSemTimeout = 121;
constexpr std::uint32_t kNoMoreItems = 259;
constexpr std::uint32_t kOperationAborted = 995;
constexpr std::uint32_t kIoPending = 997;
constexpr std::uint32_t kDeviceNotConnected = 1167;
}  // namespace syserr

// Opaque handles of the backend. A file of 0 and a WinUSB interface of 0 mean "none".
using FileId = std::uintptr_t;
using UsbId = std::uintptr_t;

enum class PipeType : std::uint8_t { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };
struct PipeInfo {
  PipeType Type = PipeType::Control;
  std::uint8_t PipeId = 0;  // endpoint address; bit 7 set = IN
};

// WinUSB policy numbers.
constexpr std::uint32_t kPowerAutoSuspend = 0x81;
constexpr std::uint32_t kPowerSuspendDelay = 0x83;
constexpr std::uint32_t kPipeTransferTimeout = 3;

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;

  // The path of interface number `index` of the sensor's device-interface class;
  // syserr::kNoMoreItems when the class has no such interface.
  virtual std::uint32_t InterfacePath(std::uint32_t index, std::string& path) = 0;
  virtual std::uint32_t OpenFile(const std::string& path, FileId& file) = 0;
  virtual void CloseFile(FileId file) = 0;
  // The pause that lets a freshly opened device settle before WinUSB takes it.
  virtual void Settle() = 0;

  virtual std::uint32_t Initialize(FileId file, UsbId& usb) = 0;
  virtual void Free(UsbId usb) = 0;
  // The 18-byte device descriptor; `got` receives the byte count.
  virtual std::uint32_t DeviceDescriptor(UsbId usb, std::uint8_t* buffer, std::uint32_t length, std::uint32_t& got) = 0;
  // bNumEndpoints of alternate setting 0.
  virtual std::uint32_t EndpointCount(UsbId usb, std::uint8_t& count) = 0;
  virtual std::uint32_t QueryPipe(UsbId usb, std::uint8_t index, PipeInfo& pipe) = 0;

  virtual std::uint32_t SetPowerPolicy(UsbId usb, std::uint32_t policy, const void* value, std::uint32_t length) = 0;
  virtual std::uint32_t SetPipePolicy(UsbId usb, std::uint8_t pipe, std::uint32_t policy, const void* value,
                                      std::uint32_t length) = 0;
  // `length` gives the size of `value` and receives the size of the policy's value.
  virtual std::uint32_t GetPipePolicy(UsbId usb, std::uint8_t pipe, std::uint32_t policy, void* value,
                                      std::uint32_t& length) = 0;
  virtual std::uint32_t FlushPipe(UsbId usb, std::uint8_t pipe) = 0;
  virtual std::uint32_t AbortPipe(UsbId usb, std::uint8_t pipe) = 0;

  // Transfers on the process's one overlapped structure. Begin* returns 0 when the transfer
  // finished at once, syserr::kIoPending when it is under way, or the error; either way the
  // result is then collected with WaitTransfer, which blocks until the transfer has ended.
  virtual std::uint32_t BeginWrite(UsbId usb, std::uint8_t pipe, const std::uint8_t* data, std::uint32_t length) = 0;
  virtual std::uint32_t BeginRead(UsbId usb, std::uint8_t pipe, std::uint8_t* buffer, std::uint32_t length) = 0;
  virtual std::uint32_t WaitTransfer(UsbId usb, std::uint32_t& transferred) = 0;
};

}  // namespace tkr
