/*
 * Implements UsbBackend over SetupAPI, CreateFile and WinUSB, returning Win32 error codes with 0
 * for success. InterfacePath finds the n-th present interface of the sensor class and OpenFile
 * opens that path for overlapped I/O. Initialize turns the file into a WinUSB handle, which the
 * descriptor, pipe and policy calls then take. BeginWrite or BeginRead starts a transfer and
 * WaitTransfer finishes it. Every transfer uses the object's single OVERLAPPED and event, so each
 * Begin must be matched by WaitTransfer before the next Begin.
 */
#include "sensor_usb/winusb_backend.h"

#include <setupapi.h>
#include <winusb.h>

#include <vector>

#include "common/win/handles.h"

namespace tkr {

const GUID kSensorInterfaceClass = {0x6C477250, 0x0AED, 0x44A8, {0x95, 0xB7, 0x99, 0x2D, 0xCA, 0x6C, 0x7C, 0xB9}};

namespace {

constexpr DWORD kSettleMs = 150;

inline void DestroyDeviceInfoSet(HDEVINFO h) { SetupDiDestroyDeviceInfoList(h); }
// A SetupAPI device-information set, destroyed with its owner.
using DeviceInfoSet = qx::win::Unique<HDEVINFO, &DestroyDeviceInfoSet, &qx::win::IsHandle>;

HANDLE AsHandle(std::uintptr_t v) { return reinterpret_cast<HANDLE>(v); }
WINUSB_INTERFACE_HANDLE AsUsb(std::uintptr_t v) { return reinterpret_cast<WINUSB_INTERFACE_HANDLE>(v); }
// Call this directly after the API call, before anything else can overwrite the thread's last
// error.
std::uint32_t Ok(BOOL ok) { return ok ? 0 : GetLastError(); }

class WinUsbBackend : public UsbBackend {
 public:
  // The structure is zeroed, so its offsets are 0 and the event is its only filled field.
  explicit WinUsbBackend(qx::win::UniqueHandle event) : event_(std::move(event)) {
    ZeroMemory(&overlapped_, sizeof overlapped_);
    overlapped_.hEvent = event_.Get();
  }

  std::uint32_t InterfacePath(std::uint32_t index, std::string& path) override {
    DeviceInfoSet set(
        SetupDiGetClassDevsA(&kSensorInterfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set) return GetLastError();
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    if (!SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &kSensorInterfaceClass, index, &iface)) return GetLastError();
    DWORD needed = 0;
    // This call passes no buffer and only asks for the size, so it fails by design; its result is
    // ignored and only needed is checked.
    SetupDiGetDeviceInterfaceDetailA(set.Get(), &iface, nullptr, 0, &needed, nullptr);
    // Sizes too small for the header, or above 64 KiB, are refused so the cast below stays inside
    // buffer.
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) || needed > 64 * 1024) return ERROR_INVALID_DATA;
    std::vector<std::uint8_t> buffer(needed, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    // cbSize must be the fixed structure size, not needed, or SetupAPI rejects the call.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(set.Get(), &iface, detail, needed, nullptr, nullptr)) return GetLastError();
    // The path ends at its zero or at the end of what SetupAPI filled in.
    const char* begin = detail->DevicePath;
    const char* end = reinterpret_cast<const char*>(buffer.data() + buffer.size());
    const char* p = begin;
    while (p < end && *p) ++p;
    path.assign(begin, p);
    return 0;
  }

  std::uint32_t OpenFile(const std::string& path, FileId& file) override {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    // The HANDLE travels as the integer FileId, and AsHandle turns it back.
    file = reinterpret_cast<FileId>(h);
    return 0;
  }
  void CloseFile(FileId file) override { CloseHandle(AsHandle(file)); }
  void Settle() override { Sleep(kSettleMs); }

  std::uint32_t Initialize(FileId file, UsbId& usb) override {
    WINUSB_INTERFACE_HANDLE h = nullptr;
    if (!WinUsb_Initialize(AsHandle(file), &h)) return GetLastError();
    usb = reinterpret_cast<UsbId>(h);
    return 0;
  }
  void Free(UsbId usb) override { WinUsb_Free(AsUsb(usb)); }

  std::uint32_t DeviceDescriptor(UsbId usb, std::uint8_t* buffer, std::uint32_t length, std::uint32_t& got) override {
    ULONG n = 0;
    const std::uint32_t e =
        Ok(WinUsb_GetDescriptor(AsUsb(usb), USB_DEVICE_DESCRIPTOR_TYPE, 0, 0x0409, buffer, length, &n));
    got = n;
    return e;
  }

  std::uint32_t EndpointCount(UsbId usb, std::uint8_t& count) override {
    USB_INTERFACE_DESCRIPTOR d{};
    // Only alternate setting 0 is read, and QueryPipe indices run from 0 to count-1 of its
    // endpoints.
    if (!WinUsb_QueryInterfaceSettings(AsUsb(usb), 0, &d)) return GetLastError();
    count = d.bNumEndpoints;
    return 0;
  }

  std::uint32_t QueryPipe(UsbId usb, std::uint8_t index, PipeInfo& pipe) override {
    WINUSB_PIPE_INFORMATION info{};
    if (!WinUsb_QueryPipe(AsUsb(usb), 0, index, &info)) return GetLastError();
    pipe.PipeId = info.PipeId;
    switch (info.PipeType) {
      case UsbdPipeTypeBulk: pipe.Type = PipeType::Bulk; break;
      case UsbdPipeTypeInterrupt: pipe.Type = PipeType::Interrupt; break;
      case UsbdPipeTypeIsochronous: pipe.Type = PipeType::Isochronous; break;
      // Control pipes and any unknown type both map to Control.
      default: pipe.Type = PipeType::Control; break;
    }
    return 0;
  }

  std::uint32_t SetPowerPolicy(UsbId usb, std::uint32_t policy, const void* value, std::uint32_t length) override {
    // The WinUSB signature takes a non-const pointer, hence the cast.
    return Ok(WinUsb_SetPowerPolicy(AsUsb(usb), policy, length, const_cast<void*>(value)));
  }
  std::uint32_t SetPipePolicy(UsbId usb, std::uint8_t pipe, std::uint32_t policy, const void* value,
                              std::uint32_t length) override {
    return Ok(WinUsb_SetPipePolicy(AsUsb(usb), pipe, policy, length, const_cast<void*>(value)));
  }
  std::uint32_t GetPipePolicy(UsbId usb, std::uint8_t pipe, std::uint32_t policy, void* value,
                              std::uint32_t& length) override {
    // length is in and out: the buffer's capacity going in, the bytes written coming back.
    ULONG n = length;
    const std::uint32_t e = Ok(WinUsb_GetPipePolicy(AsUsb(usb), pipe, policy, &n, value));
    length = n;
    return e;
  }
  std::uint32_t FlushPipe(UsbId usb, std::uint8_t pipe) override { return Ok(WinUsb_FlushPipe(AsUsb(usb), pipe)); }
  std::uint32_t AbortPipe(UsbId usb, std::uint8_t pipe) override { return Ok(WinUsb_AbortPipe(AsUsb(usb), pipe)); }

  std::uint32_t BeginWrite(UsbId usb, std::uint8_t pipe, const std::uint8_t* data, std::uint32_t length) override {
    // The manual-reset event stays signaled after a finished transfer, so it is cleared here or
    // WaitTransfer could return on the old signal. A transfer that is queued rather than finished
    // returns ERROR_IO_PENDING, not 0.
    ResetEvent(overlapped_.hEvent);
    return Ok(WinUsb_WritePipe(AsUsb(usb), pipe, const_cast<PUCHAR>(data), length, nullptr, &overlapped_));
  }
  std::uint32_t BeginRead(UsbId usb, std::uint8_t pipe, std::uint8_t* buffer, std::uint32_t length) override {
    ResetEvent(overlapped_.hEvent);
    return Ok(WinUsb_ReadPipe(AsUsb(usb), pipe, buffer, length, nullptr, &overlapped_));
  }
  std::uint32_t WaitTransfer(UsbId usb, std::uint32_t& transferred) override {
    DWORD n = 0;
    // TRUE blocks until the transfer completes, and n is the number of bytes moved.
    const std::uint32_t e = Ok(WinUsb_GetOverlappedResult(AsUsb(usb), &overlapped_, &n, TRUE));
    transferred = n;
    return e;
  }

 private:
  qx::win::UniqueHandle event_;
  OVERLAPPED overlapped_;  // the one structure every transfer of the process uses
};

}  // namespace

std::unique_ptr<UsbBackend> MakeWinUsbBackend() {
  // Manual-reset and initially unsignaled, as the Begin and Wait calls expect.
  qx::win::UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!event) return nullptr;
  return std::make_unique<WinUsbBackend>(std::move(event));
}

}  // namespace tkr
